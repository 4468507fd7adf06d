import { apiRequestId } from "@lumenfold/api-client";
import { useTranslation } from "react-i18next";

/** "Reference ID: …" for a failed service call that carries a request id; undefined otherwise. */
export function useErrorReference(error: unknown): string | undefined {
  const { t } = useTranslation("shared");
  const id = apiRequestId(error);
  return id === undefined ? undefined : t("errorReference.label", { id });
}
