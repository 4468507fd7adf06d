// What the pricing screen derives for its notices: the prints that need the
// photographer's attention, the sizes the Gold perk cannot fully discount,
// and how the student bundle compares with single photos.
import { bundleBreakEven, discountedCents, goldPerkUnitPrice } from "./pricing-money";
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

/** A student with this many photos or fewer saves nothing with a bundle at this multiple of the single price. */
export const BUNDLE_NOT_CHEAPER_MULTIPLE = 3;

export interface BundleHints {
  /** Parents save with the bundle beyond this many photos; null when not worth saying. */
  breakEvenPhotos: number | null;
  notCheaper: boolean;
}

/** Nothing to say without a positive single-photo price. */
export function bundleHints(singleCents: number, bundleCents: number): BundleHints {
  const breakEven = bundleBreakEven(singleCents, bundleCents);
  if (!breakEven.ok) return { breakEvenPhotos: null, notCheaper: false };
  return {
    breakEvenPhotos: breakEven.photos > 0 ? breakEven.photos : null,
    notCheaper: bundleCents >= BUNDLE_NOT_CHEAPER_MULTIPLE * singleCents,
  };
}
