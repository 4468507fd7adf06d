// The editor's links may only point at web pages or open a mail message:
// anything else (javascript:, data:, file:, custom schemes) is refused.

const ALLOWED_SCHEMES = new Set(["http:", "https:", "mailto:"]);

/** True when the address is absolute and uses http, https or mailto. */
export function isAllowedLinkHref(href: string): boolean {
  const text = href.trim();
  if (text === "" || /[\u0000-\u001f\s]/.test(text)) return false;
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return false;
  }
  if (!ALLOWED_SCHEMES.has(parsed.protocol)) return false;
  if (parsed.protocol === "mailto:") return parsed.pathname.length > 0;
  return parsed.hostname.length > 0;
}
