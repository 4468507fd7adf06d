// Search parameters of the sign-in routes. Invalid values are dropped, never
// an error.
import { isUsableReturnPath } from "../../routing/safe-return-path";
import type { MagicLinkPurpose } from "./auth-context";

type RawSearch = Record<string, unknown>;

/** The router may hand a number for a digits-only value. */
function text(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

function trimmed(value: unknown, max = Infinity): string | undefined {
  const t = text(value)?.trim();
  return t !== undefined && t.length >= 1 && t.length <= max ? t : undefined;
}

export function isMagicLinkPurpose(value: unknown): value is MagicLinkPurpose {
  return value === "photographer-login" || value === "photographer-signup";
}

export function loginSearch(raw: RawSearch): { next?: string } {
  const next = isUsableReturnPath(text(raw.next));
  return next === undefined ? {} : { next };
}

export function signupSearch(raw: RawSearch): { email?: string } {
  const email = trimmed(raw.email, 254);
  return email === undefined ? {} : { email };
}

export function magicLinkSentSearch(raw: RawSearch): { email?: string; purpose: MagicLinkPurpose } {
  const email = trimmed(raw.email);
  const purpose = isMagicLinkPurpose(raw.purpose) ? raw.purpose : "photographer-login";
  return email === undefined ? { purpose } : { email, purpose };
}

export function verifySearch(raw: RawSearch): { token?: string; email?: string } {
  const token = text(raw.token);
  const email = trimmed(raw.email);
  return { ...(token !== undefined && token.length >= 1 ? { token } : {}), ...(email === undefined ? {} : { email }) };
}

export function oauthCallbackSearch(raw: RawSearch): { code?: string; state?: string; error?: string } {
  const out: { code?: string; state?: string; error?: string } = {};
  for (const key of ["code", "state", "error"] as const) {
    const value = text(raw[key]);
    if (value !== undefined && value !== "") out[key] = value;
  }
  return out;
}
