// Why an update failed, from the updater's error text, with the code logs
// carry and the text the banner shows for it.
export type UpdateFailureCause =
  | "installLocation"
  | "permission"
  | "previousAppKept"
  | "signature"
  | "network"
  | "policyUnavailable"
  | "relaunch"
  | "unknown";

export const UPDATE_LOG_CODES: Record<UpdateFailureCause, string> = {
  installLocation: "update-install-location",
  permission: "update-permission",
  previousAppKept: "update-previous-app-kept",
  signature: "update-signature",
  network: "update-network",
  policyUnavailable: "update-policy-unavailable",
  relaunch: "update-relaunch",
  unknown: "update-unknown",
};

/** Keys of the common namespace. */
export const UPDATE_MESSAGE_KEYS: Record<UpdateFailureCause, string> = {
  installLocation: "updates.errorInstallLocation",
  permission: "updates.errorPermission",
  previousAppKept: "updates.errorPreviousAppKept",
  signature: "updates.errorSignature",
  network: "updates.errorNetwork",
  policyUnavailable: "updates.errorPolicyUnavailable",
  relaunch: "updates.errorRelaunch",
  unknown: "updates.error",
};

// Tested in this order, ignoring case; the first match names the cause.
const PATTERNS: ReadonlyArray<[UpdateFailureCause, ReadonlyArray<string | RegExp>]> = [
  ["previousAppKept", ["failed to install the update and to restore the previous app"]],
  ["installLocation", ["read-only file system", "os error 30", "not on the same mount point"]],
  [
    "permission",
    [
      "permission denied",
      "os error 13",
      "operation not permitted",
      /\bos error 1\b/i,
      "failed to move the new app into place",
      "user canceled",
      "user cancelled",
      "(-128)",
    ],
  ],
  [
    "network",
    ["download request failed with status", "error sending request", "error decoding response", "connection", "timed out", "dns", "network"],
  ],
  [
    "signature",
    [
      "signature",
      "minisign",
      "signed for version",
      "specify the version it was signed for",
      "invalid symbol",
      "invalid input length",
      "invalid padding",
    ],
  ],
];

/** The error's message, or the error itself when it is a text. */
export function updateErrorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

export function classifyUpdateError(error: unknown): UpdateFailureCause {
  const text = updateErrorText(error);
  const lower = text.toLowerCase();
  for (const [cause, patterns] of PATTERNS) {
    if (patterns.some((p) => (typeof p === "string" ? lower.includes(p) : p.test(text)))) return cause;
  }
  return "unknown";
}
