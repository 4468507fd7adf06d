import { formatCents } from "@lumenfold/workspace-ui";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";

/** Cents as dollars in the interface language. */
export function useMoney(): (cents: number) => string {
  const { i18n } = useTranslation();
  const language = i18n.language;
  return useCallback((cents: number) => formatCents(cents, language), [language]);
}
