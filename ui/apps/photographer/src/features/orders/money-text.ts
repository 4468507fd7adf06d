// How the order screens write amounts and dates: US dollars in the interface
// language, a deduction with a minus sign (U+2212) directly before it, a dash
// for an amount that was never recorded, and the local date. The formatters
// are made once per language: a long table writes thousands of these.
export const MINUS_SIGN = "\u2212";
export const NOT_RECORDED = "—";

const moneyFormats = new Map<string, Intl.NumberFormat>();
const dateFormats = new Map<string, Intl.DateTimeFormat>();

function once<T>(cache: Map<string, T>, locale: string, make: () => T): T {
  let found = cache.get(locale);
  if (found === undefined) {
    found = make();
    cache.set(locale, found);
  }
  return found;
}

/** As `formatCents`, with the language's formatter kept. */
export function moneyText(cents: number, locale: string): string {
  return once(moneyFormats, locale, () => new Intl.NumberFormat(locale, { style: "currency", currency: "USD" })).format(cents / 100);
}

/** "−$4.00" for 400; the dash for an amount not recorded. */
export function deductionText(cents: number | null, locale: string): string {
  return cents === null ? NOT_RECORDED : `${MINUS_SIGN}${moneyText(cents, locale)}`;
}

/** As `formatShortDate`: the local date with numeric year and two-digit month and day, the dash when unreadable. */
export function dateText(value: string, locale: string): string {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return NOT_RECORDED;
  return once(dateFormats, locale, () => new Intl.DateTimeFormat(locale, { year: "numeric", month: "2-digit", day: "2-digit" })).format(date);
}
