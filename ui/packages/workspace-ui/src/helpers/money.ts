// Money is whole US cents everywhere; these turn typed dollars into cents and
// cents into the interface language's currency text.

/** Typed dollars as cents, or null when the text is not an amount of at most two decimals. */
export function parseMoneyInput(text: string): number | null {
  let rest = text.trim();
  if (rest.startsWith("$")) rest = rest.slice(1);
  if (rest === "") return null;
  const match = /^(\d*)(?:\.(\d{0,2}))?$/.exec(rest);
  if (match === null) return null;
  const whole = match[1] ?? "";
  const decimals = match[2] ?? "";
  if (whole === "" && decimals === "") return null;
  const cents = Number(whole === "" ? 0 : whole) * 100 + Number(decimals.padEnd(2, "0"));
  return Number.isSafeInteger(cents) ? cents : null;
}

/** Keeps digits and the first point, with at most `maxDecimals` digits after it. */
export function sanitizeDecimalInput(text: string, maxDecimals: number): string {
  const kept = text.replace(/[^\d.]/g, "");
  const point = kept.indexOf(".");
  if (point === -1) return kept;
  const decimals = kept.slice(point + 1).replace(/\./g, "").slice(0, maxDecimals);
  return `${kept.slice(0, point)}.${decimals}`;
}

/** Cents as US dollars in the given locale ("$1,234.56" in en-US). */
export function formatCents(cents: number, locale: string): string {
  return new Intl.NumberFormat(locale, { style: "currency", currency: "USD" }).format(cents / 100);
}

/** Cents as the text of a money field: dollars with exactly two decimals ("12.50"). */
export function centsToInput(cents: number): string {
  return (cents / 100).toFixed(2);
}
