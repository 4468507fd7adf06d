// How the order screens write amounts: US dollars in the interface language,
// a deduction with a minus sign (U+2212) directly before it, and a dash for
// an amount that was never recorded.
import { formatCents } from "@lumenfold/workspace-ui";

export const MINUS_SIGN = "\u2212";
export const NOT_RECORDED = "—";

export function moneyText(cents: number, locale: string): string {
  return formatCents(cents, locale);
}

/** "−$4.00" for 400; the dash for an amount not recorded. */
export function deductionText(cents: number | null, locale: string): string {
  return cents === null ? NOT_RECORDED : `${MINUS_SIGN}${formatCents(cents, locale)}`;
}
