// Dates and time zones as the platform's formatter sees them.
const FALLBACK_TIME_ZONE = "America/New_York";

/** "—" for an empty or unparseable value, else the local date with numeric year and 2-digit month and day. */
export function formatShortDate(value: string | null | undefined, locale: string): string {
  if (value === null || value === undefined || value === "") return "—";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "—";
  return new Intl.DateTimeFormat(locale, { year: "numeric", month: "2-digit", day: "2-digit" }).format(date);
}

export function isValidTimeZone(name: string): boolean {
  if (name === "") return false;
  try {
    const supported = (Intl as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf?.("timeZone");
    if (supported?.includes(name)) return true;
  } catch {
    // Fall through to the formatter's own check.
  }
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: name });
    return true;
  } catch {
    return false;
  }
}

/** The platform's resolved time zone when valid, else "America/New_York". */
export function defaultTimeZone(): string {
  let zone: string | undefined;
  try {
    zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  } catch {
    zone = undefined;
  }
  return zone !== undefined && isValidTimeZone(zone) ? zone : FALLBACK_TIME_ZONE;
}

function dateInZone(instant: Date, formatter: Intl.DateTimeFormat): number {
  const parts = formatter.formatToParts(instant);
  const part = (type: "year" | "month" | "day") => {
    const found = parts.find((p) => p.type === type);
    if (found === undefined) throw new Error(`Missing ${type} part when formatting date`);
    return Number(found.value);
  };
  return Date.UTC(part("year"), part("month") - 1, part("day"));
}

/** Whole calendar days from `from`'s date to `to`'s, both dates taken in `timeZone`. */
export function daysBetweenInZone(from: Date, to: Date, timeZone: string): number {
  const formatter = new Intl.DateTimeFormat("en-US", { timeZone, year: "numeric", month: "numeric", day: "numeric" });
  return Math.round((dateInZone(to, formatter) - dateInZone(from, formatter)) / 86_400_000);
}
