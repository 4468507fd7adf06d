// Search parameters of the routes. The address bar carries plain texts; a
// value that does not fit is treated as absent, never as an error.
import { isUsableReturnPath } from "./safe-return-path";

type Search = Record<string, unknown>;

/** A text of the address bar; numbers and flags count as their text. */
function text(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  if (typeof value === "boolean") return String(value);
  return undefined;
}

function nonEmpty(value: unknown): string | undefined {
  const raw = text(value);
  return raw === undefined || raw === "" ? undefined : raw;
}

function trimmed(value: unknown, max = Infinity): string | undefined {
  const raw = text(value)?.trim();
  return raw === undefined || raw === "" || raw.length > max ? undefined : raw;
}

function oneOf<T extends string>(value: unknown, options: readonly T[]): T | undefined {
  return options.find((option) => option === value);
}

/** Drops the keys whose value is undefined, so that absent stays absent. */
function present<T extends Search>(search: T): T {
  return Object.fromEntries(Object.entries(search).filter(([, value]) => value !== undefined)) as T;
}

export const validateLoginSearch = (search: Search): { next?: string } => present({ next: isUsableReturnPath(text(search.next)) });

export const validateSignupSearch = (search: Search): { email?: string } => present({ email: trimmed(search.email, 254) });

export type MagicLinkPurpose = "photographer-signup" | "photographer-login";
export const validateMagicLinkSentSearch = (search: Search): { email?: string; purpose: MagicLinkPurpose } => ({
  ...present({ email: trimmed(search.email) }),
  purpose: oneOf(search.purpose, ["photographer-signup", "photographer-login"] as const) ?? "photographer-login",
});

export const validateVerifySearch = (search: Search): { token?: string; email?: string } =>
  present({ token: nonEmpty(search.token), email: trimmed(search.email) });

export const validateOauthCallbackSearch = (search: Search): { code?: string; state?: string; error?: string } =>
  present({ code: text(search.code), state: text(search.state), error: text(search.error) });

export const validateSchedulingSearch = (search: Search): { action?: "new"; schoolId?: string } =>
  present({ action: oneOf(search.action, ["new"] as const), schoolId: text(search.schoolId) });

export const validateGallerySearch = (search: Search): { offset?: string; day?: string; reviewDone?: 1 } =>
  present({
    offset: text(search.offset),
    day: text(search.day),
    reviewDone: search.reviewDone === 1 || search.reviewDone === "1" || search.reviewDone === true ? (1 as const) : undefined,
  });

export const validateSchoolSearch = (search: Search): { action?: "add-contact" | "start-dpa" | "dpa" } =>
  present({ action: oneOf(search.action, ["add-contact", "start-dpa", "dpa"] as const) });

/** Reads the query text as plain texts (the last of a repeated name wins). */
export function parsePlainSearch(searchText: string): Search {
  const search: Search = {};
  new URLSearchParams(searchText.startsWith("?") ? searchText.slice(1) : searchText).forEach((value, name) => {
    search[name] = value;
  });
  return search;
}

/** Writes texts, numbers and flags as plain query parameters; anything else is left out. */
export function stringifyPlainSearch(search: Search): string {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(search)) {
    const plain = text(value);
    if (plain !== undefined) params.set(name, plain);
  }
  const query = params.toString();
  return query === "" ? "" : `?${query}`;
}
