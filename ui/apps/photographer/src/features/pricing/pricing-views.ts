// What the pricing screen derives from the catalogue for its notices: the
// prints that need the photographer's attention and the sizes the Gold perk
// cannot fully discount.
import { discountedCents, goldPerkUnitPrice } from "./pricing-money";
import { PRINT_SIZES, printSizeOf, type PrintSize } from "./package-contents";
import type { LabCatalogRow } from "./pricing-record";

const DAY_MS = 86_400_000;
const EXPIRY_NOTICE_DAYS = 30;

/** Hidden from parents: the service's price is under its own floor. */
export function isBelowFloor(row: Pick<LabCatalogRow, "resolvedPriceCents" | "minimumPriceCents">): boolean {
  return row.resolvedPriceCents < row.minimumPriceCents;
}

/** Rows that have expired, expire within 30 days of `nowMs`, or are priced below their floor. */
export function rowsNeedingAttention(rows: readonly LabCatalogRow[], nowMs: number): LabCatalogRow[] {
  return rows.filter((row) => {
    if (isBelowFloor(row)) return true;
    if (row.expiresAt === null) return false;
    return Date.parse(row.expiresAt) < nowMs + EXPIRY_NOTICE_DAYS * DAY_MS;
  });
}

/** The package print sizes whose floor stops the Gold perk's full discount, smallest first. */
export function goldPerkClampedSizes(rows: readonly LabCatalogRow[], percent: number): PrintSize[] {
  const clamped = new Set<PrintSize>();
  for (const row of rows) {
    const size = printSizeOf(row.item.widthInches, row.item.heightInches);
    if (size === null) continue;
    const unit = row.resolvedPriceCents;
    if (goldPerkUnitPrice(unit, percent, row.minimumPriceCents) > discountedCents(unit, percent)) clamped.add(size);
  }
  return PRINT_SIZES.filter((size) => clamped.has(size));
}
