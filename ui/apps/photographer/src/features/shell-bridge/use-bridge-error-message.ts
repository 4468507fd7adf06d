import type { TFunction } from "i18next";
import { useCallback } from "react";
import { useTranslation } from "react-i18next";

import { CommandBridgeError } from "./command-bridge";

// Codes whose text counts the affected originals when the core names them.
const COUNTED = new Set(["source_unmounted", "trash_not_recoverable"]);

const keyOf = (code: string) => `bridgeErrors.${code.replace(/_([a-z])/g, (_, c: string) => c.toUpperCase())}`;

/**
 * The photographer's text for a rejected command, in the current language.
 * The core's own message is never shown.
 */
export function bridgeErrorMessage(
  t: TFunction,
  exists: (key: string) => boolean,
  error: unknown,
  webDomain: string,
): string {
  if (!(error instanceof CommandBridgeError)) return t("bridgeErrors.internal");
  const key = keyOf(error.code);
  // A code the table does not know shows itself rather than a missing key.
  if (!exists(COUNTED.has(error.code) ? `${key}NoCount` : key)) return error.code;
  if (COUNTED.has(error.code)) {
    const count = error.paths?.length ?? 0;
    return count > 0 ? t(key, { count }) : t(`${key}NoCount`);
  }
  return t(key, { webDomain });
}

/** Maps an error of a core command to the photographer's text. */
export function useBridgeErrorMessage(webDomain = ""): (error: unknown) => string {
  const { t, i18n } = useTranslation("common");
  return useCallback(
    (error: unknown) => bridgeErrorMessage(t, (key) => i18n.exists(key, { ns: "common" }), error, webDomain),
    [t, i18n, webDomain],
  );
}
