// Addresses on the service's web site, and a link that opens one in a new
// browsing context: the system browser inside the shell, a new tab outside.
import { createLogger } from "@lumenfold/workspace-core";
import Link from "@mui/material/Link";
import type { ReactNode } from "react";

import { inShell } from "../shell-bridge/shell";
import { openExternal } from "../shell-bridge/window-facilities";

const log = createLogger("app-settings/links");

export const OPERATOR_AGREEMENT_PATH = "/docs/photographer/operator-agreement.md#11-third-party-tools-and-subprocessor-responsibility";
export const PLATFORM_SUBPROCESSORS_PATH = "/subprocessors";

/** `path` on the web origin of the service's address, or null when that address has none. */
export function serviceWebUrl(apiBaseUrl: string, path: string): string | null {
  try {
    const origin = new URL(apiBaseUrl).origin;
    return origin === "null" ? null : new URL(path, origin).toString();
  } catch {
    return null;
  }
}

/** Only web addresses become links: another scheme could run script or open a local file. */
export function isWebAddress(value: string): boolean {
  try {
    const { protocol } = new URL(value);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

export function ExternalLink({ href, children }: { href: string; children?: ReactNode }) {
  return (
    <Link
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      onClick={(event) => {
        if (!inShell()) return;
        event.preventDefault();
        openExternal(href).catch((error: unknown) => log.warn("Could not open the link", { error }));
      }}
    >
      {children}
    </Link>
  );
}
