// What leaves for the analytics service: URLs without queries or fragments,
// and in URL-like properties no path segment that could be an id.

const SCHEME_AUTHORITY = /^[A-Za-z][A-Za-z0-9+.-]*:\/\/[^/?#]*/;
const URL_KEY = /(?:url|pathname|referrer)$/i;

function withoutQuery(text: string): string {
  const cut = text.search(/[?#]/);
  return cut === -1 ? text : text.slice(0, cut);
}

function scrubText(text: string, urlLike: boolean): string {
  const authority = SCHEME_AUTHORITY.exec(text);
  if (authority !== null) {
    const rest = withoutQuery(text.slice(authority[0].length));
    return authority[0] + (urlLike ? hideIds(rest) : rest);
  }
  return urlLike ? hideIds(withoutQuery(text)) : text;
}

const hideIds = (path: string) =>
  path
    .split("/")
    .map((segment) => (/\d/.test(segment) ? ":id" : segment))
    .join("/");

function walk(value: unknown, urlLike: boolean, path: Set<object>): unknown {
  if (typeof value === "string") return scrubText(value, urlLike);
  if (value === null || typeof value !== "object" || path.has(value)) return value;
  const isArray = Array.isArray(value);
  if (!isArray && Object.getPrototypeOf(value) !== Object.prototype && Object.getPrototypeOf(value) !== null) return value;
  path.add(value);
  try {
    if (isArray) return value.map((item) => walk(item, urlLike, path));
    const out: Record<string, unknown> = {};
    for (const [key, inner] of Object.entries(value)) out[key] = walk(inner, URL_KEY.test(key), path);
    return out;
  } finally {
    path.delete(value);
  }
}

/** Scrubs one set of event properties. */
export function scrubProperties<T>(properties: T): T {
  return walk(properties, false, new Set()) as T;
}

export interface AnalyticsEvent {
  properties?: Record<string, unknown>;
  $set?: Record<string, unknown>;
  $set_once?: Record<string, unknown>;
  [key: string]: unknown;
}

/** The event with its properties and person properties scrubbed; an empty event passes. */
export function scrubEvent<E extends AnalyticsEvent | null>(event: E): E {
  if (event === null) return event;
  const out: AnalyticsEvent = { ...event };
  for (const key of ["properties", "$set", "$set_once"] as const) {
    if (out[key] !== undefined) out[key] = scrubProperties(out[key]);
  }
  return out as E;
}
