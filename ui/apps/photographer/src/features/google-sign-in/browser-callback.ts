// What a plain-browser callback's error parameters mean.
import { redactText } from "@lumenfold/workspace-core";

export const REJECTION_CODES = ["SCHOOL_ADMIN_NOT_INVITED", "ADMIN_NOT_INVITED", "ADMIN_DOMAIN_NOT_ALLOWED", "GOOGLE_LINK_CONFLICT"] as const;
export type RejectionCode = (typeof REJECTION_CODES)[number];

export type CallbackError =
  | { kind: "linked-retry" }
  | { kind: "use-email" }
  | { kind: "rejected"; code: RejectionCode }
  | { kind: "unrecognised" };

const PRE_SIGN_UP = /^PreSignUp failed with error ([A-Z][A-Z0-9_]{0,63}): /;

export function classifyCallbackError(description: string): CallbackError {
  if (description.includes("GOOGLE_IDENTITY_LINKED_RETRY")) return { kind: "linked-retry" };
  if (description.includes("GOOGLE_SIGN_IN_USE_EMAIL_LINK")) return { kind: "use-email" };
  const match = PRE_SIGN_UP.exec(description);
  const code = match?.[1];
  if (code !== undefined && (REJECTION_CODES as readonly string[]).includes(code)) return { kind: "rejected", code: code as RejectionCode };
  return { kind: "unrecognised" };
}

const EMAIL_LIKE = /\S+@\S+/g;

/** A foreign text made fit for a log line: e-mail-like words hidden, cut to `max` characters plus "…". */
export function loggableText(text: string, max = 200): string {
  const hidden = redactText(text.replace(EMAIL_LIKE, "[redacted]"));
  return hidden.length > max ? `${hidden.slice(0, max)}…` : hidden;
}
