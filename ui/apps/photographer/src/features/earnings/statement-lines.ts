// What the statement screen shows of the figures: the totals' lines with
// their signs, the month table's columns, and when a year counts as empty.
import type { EarningsFigures, EarningsStatement } from "./statement-record";

type AmountField = Exclude<keyof EarningsFigures, "orderCount">;

export interface TotalsLine {
  /** The line's text under "earnings.lines.". */
  key: string;
  field: AmountField;
  /** Taken off the gross sales: shown negated. */
  deduction: boolean;
  /** Left out when its amount is 0. */
  onlyWhenSet?: boolean;
}

export const TOTALS_LINES: readonly TotalsLine[] = [
  { key: "grossSales", field: "grossSalesCents", deduction: false },
  { key: "refunds", field: "refundsCents", deduction: true },
  { key: "disputeLosses", field: "disputeLossesCents", deduction: true },
  { key: "salesTax", field: "salesTaxRemittedCents", deduction: true },
  { key: "platformFee", field: "platformFeeCents", deduction: true },
  { key: "labCost", field: "labCostCents", deduction: true },
  { key: "deliveryShipping", field: "deliveryShippingCents", deduction: true, onlyWhenSet: true },
  { key: "schoolShare", field: "schoolShareCents", deduction: true },
  { key: "netEarnings", field: "netEarningsCents", deduction: false },
];

export interface ShownTotalsLine {
  key: string;
  /** The signed amount to format: a deduction's amount negated, 0 kept as 0. */
  cents: number;
}

/**
 * The totals' lines in order with the amounts to format. A deduction is
 * negated so that number formatting writes the locale's minus sign; a zero
 * stays 0 rather than becoming a negative zero.
 */
export function shownTotalsLines(totals: EarningsFigures): ShownTotalsLine[] {
  return TOTALS_LINES.filter((line) => !line.onlyWhenSet || totals[line.field] !== 0).map((line) => {
    const amount = totals[line.field];
    return { key: line.key, cents: line.deduction && amount !== 0 ? -amount : amount };
  });
}

/** The month table's amount columns: the stored figures, never negated; delivery shipping has none. */
export const MONTH_COLUMNS: ReadonlyArray<{ key: string; field: AmountField }> = [
  { key: "gross", field: "grossSalesCents" },
  { key: "refunds", field: "refundsCents" },
  { key: "disputeLosses", field: "disputeLossesCents" },
  { key: "salesTax", field: "salesTaxRemittedCents" },
  { key: "platformFee", field: "platformFeeCents" },
  { key: "labCost", field: "labCostCents" },
  { key: "schoolShare", field: "schoolShareCents" },
  { key: "netEarnings", field: "netEarningsCents" },
];

/** A year with nothing to report: every total 0 and no order left out for a missing record. */
export function isEmptyStatement(statement: EarningsStatement): boolean {
  return statement.ordersMissingSnapshot === 0 && Object.values(statement.totals).every((value) => value === 0);
}

/** The month's long name in the interface language, read in UTC so no time zone moves it. */
export function monthName(year: number, month: number, locale: string): string {
  return new Intl.DateTimeFormat(locale, { month: "long", timeZone: "UTC" }).format(Date.UTC(year, month - 1, 1));
}
