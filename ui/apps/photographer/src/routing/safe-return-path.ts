// Return paths come from the address bar, from stored values and from links
// inside guides: all of them outside input. A path is only followed when it
// stays inside this app and means exactly what it says.

export interface SafeReturnPathOptions {
  /** A path already under this base would be doubled by the caller: refused. */
  basePath?: string;
  /** Paths starting with one of these (as a whole segment) are refused. */
  blockedPrefixes?: readonly string[];
}

const MAX_LENGTH = 512;
const PLACEHOLDER_ORIGIN = "https://return-path.invalid";

/** Prefixes never worth returning to: the sign-in flow and its legal page. */
export const SIGN_IN_PREFIXES: readonly string[] = ["/login", "/signup", "/auth", "/oauth", "/legal"];

function holdsForbiddenCharacter(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code <= 32 || code === 127 || code === 92) return true;
  }
  return false;
}

function startsWithSegment(text: string, prefix: string): boolean {
  if (text.length < prefix.length) return false;
  if (text.slice(0, prefix.length).toLowerCase() !== prefix.toLowerCase()) return false;
  const next = text.charAt(prefix.length);
  return next === "" || next === "/" || next === "?" || next === "#";
}

function decoded(text: string): string | undefined {
  try {
    return decodeURIComponent(text);
  } catch {
    return undefined;
  }
}

function resolvesToItself(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text, PLACEHOLDER_ORIGIN);
  } catch {
    return false;
  }
  return url.origin === PLACEHOLDER_ORIGIN && url.pathname + url.search + url.hash === text;
}

/** The text when it is a safe in-app path, else undefined. */
export function safeReturnPath(text: string | null | undefined, options: SafeReturnPathOptions = {}): string | undefined {
  if (typeof text !== "string") return undefined;
  if (text.length < 1 || text.length > MAX_LENGTH) return undefined;
  if (!text.startsWith("/") || text.startsWith("//")) return undefined;
  if (holdsForbiddenCharacter(text)) return undefined;

  const plain = decoded(text);
  if (plain === undefined || plain.startsWith("//") || holdsForbiddenCharacter(plain)) return undefined;

  if (!resolvesToItself(text)) return undefined;

  const prefixes: string[] = [...(options.blockedPrefixes ?? [])];
  const base = options.basePath ?? "";
  if (base !== "" && base !== "/") prefixes.push(base);
  const forms = [text, plain, plain.toLowerCase()];
  for (const prefix of prefixes) {
    if (forms.some((form) => startsWithSegment(form, prefix))) return undefined;
  }
  return text;
}

/**
 * A path worth resuming after sign-in: safe, outside the sign-in flow and not
 * the bare root (which only redirects).
 */
export function isUsableReturnPath(text: string | null | undefined): string | undefined {
  const safe = safeReturnPath(text, { blockedPrefixes: SIGN_IN_PREFIXES });
  if (safe === undefined) return undefined;
  if (safe === "/" || safe.startsWith("/?") || safe.startsWith("/#")) return undefined;
  return safe;
}
