// The years a statement can be asked for: the service reports from 2026 on.

export const FIRST_STATEMENT_YEAR = 2026;

/**
 * From the current UTC year down to the first reported year, newest first. A
 * clock set before that year still lists the first one, so the year select is
 * never empty.
 */
export function statementYears(nowMs: number): number[] {
  const newest = Math.max(new Date(nowMs).getUTCFullYear(), FIRST_STATEMENT_YEAR);
  const years: number[] = [];
  for (let year = newest; year >= FIRST_STATEMENT_YEAR; year -= 1) years.push(year);
  return years;
}
