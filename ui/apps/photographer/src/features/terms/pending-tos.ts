// A terms acceptance ticked at sign-up, kept on this computer until the
// service records it after the first sign-in.
import { CURRENT_TERMS_VERSION } from "@lumenfold/workspace-ui";

export const PENDING_TOS_PREFIX = "lumenfold:pending-tos:";

export interface StagedTermsAcceptance {
  version: string;
  acceptedAt: string;
  acceptedAuthorityName: string;
  acceptedAuthorityTitle: string;
  acceptedAuthorityEmail: string;
  acceptedIp: string;
  acceptedUserAgent: string;
}

const ISO_DATE_TIME = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?(Z|[+-]\d{2}:\d{2})$/;
const TEXT_FIELDS = ["acceptedAuthorityName", "acceptedAuthorityTitle", "acceptedAuthorityEmail", "acceptedIp", "acceptedUserAgent"] as const;

const keyFor = (email: string) => PENDING_TOS_PREFIX + email.toLowerCase();

function isStaged(value: unknown): value is StagedTermsAcceptance {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  if (v.version !== CURRENT_TERMS_VERSION) return false;
  if (typeof v.acceptedAt !== "string" || !ISO_DATE_TIME.test(v.acceptedAt) || Number.isNaN(Date.parse(v.acceptedAt))) return false;
  return TEXT_FIELDS.every((field) => typeof v[field] === "string");
}

function local(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function stageTermsAcceptance(email: string, now: Date = new Date(), userAgent: string = navigator.userAgent): void {
  const value: StagedTermsAcceptance = {
    version: CURRENT_TERMS_VERSION,
    acceptedAt: now.toISOString(),
    acceptedAuthorityName: "",
    acceptedAuthorityTitle: "",
    acceptedAuthorityEmail: "",
    acceptedIp: "",
    acceptedUserAgent: userAgent,
  };
  try {
    local()?.setItem(keyFor(email), JSON.stringify(value));
  } catch {
    // Storage refused: the terms gate asks again after sign-in.
  }
}

/** The staged acceptance for the address; a malformed one is removed and counts as absent. */
export function peekTermsAcceptance(email: string): StagedTermsAcceptance | undefined {
  const storage = local();
  if (storage === null) return undefined;
  try {
    const text = storage.getItem(keyFor(email));
    if (text === null) return undefined;
    let parsed: unknown;
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = undefined;
    }
    if (isStaged(parsed)) return parsed;
    storage.removeItem(keyFor(email));
    return undefined;
  } catch {
    return undefined;
  }
}

export function clearTermsAcceptance(email: string): void {
  try {
    local()?.removeItem(keyFor(email));
  } catch {
    // Nothing to do without storage.
  }
}

export function takeTermsAcceptance(email: string): StagedTermsAcceptance | undefined {
  const staged = peekTermsAcceptance(email);
  clearTermsAcceptance(email);
  return staged;
}
