// What a price leaves the photographer: the platform's fee and the school's
// donation are shares of the retail price, the lab cost comes off on top.
// The service computes the authoritative prices and floors; these mirror its
// formulas so the screen can show the economics while the photographer types.
// Every amount is whole cents.

/** The platform's share of every retail price, in percent. */
export const PLATFORM_FEE_PERCENT = 15;

export const NO_KEPT_SHARE = "Platform fee and school donation leave nothing of the retail price";

export type PriceResult = { ok: true; priceCents: number } | { ok: false; error: string };

/** Nearest whole number, halves up; never −0. */
function round(value: number): number {
  const rounded = Math.round(value);
  return rounded === 0 ? 0 : rounded;
}

/** The whole number at or above a ÷ b, for a ≥ 0 and b > 0 (exact on integers). */
function ceilDiv(a: number, b: number): number {
  return Math.floor((a + b - 1) / b);
}

/** What stays of the retail price after the fee and the donation, in basis points. */
export function keptShareBasisPoints(donationPercent: number): number {
  return round((100 - PLATFORM_FEE_PERCENT - donationPercent) * 100);
}

export function platformFeeCents(retailCents: number): number {
  return round((retailCents * PLATFORM_FEE_PERCENT) / 100);
}

export function donationCents(retailCents: number, donationPercent: number): number {
  return round((retailCents * donationPercent) / 100);
}

/** The lowest price that leaves at least one cent above the lab cost; null when no price can. */
export function minimumRetailPrice(labCostCents: number, donationPercent: number): number | null {
  const kept = keptShareBasisPoints(donationPercent);
  if (kept <= 0) return null;
  return ceilDiv((labCostCents + 1) * 10000, kept);
}

export type PrintOverrideLike =
  | { kind: "none" }
  | { kind: "markup_percent"; percent: number }
  | { kind: "fixed_price"; priceCents: number };

/** The retail price of a print under its override, else the default markup. */
export function priceFromMarkup(
  labCostCents: number,
  override: PrintOverrideLike,
  defaultMarkupPercent: number,
  donationPercent: number,
): PriceResult {
  if (override.kind === "fixed_price") return { ok: true, priceCents: override.priceCents };
  const markup = override.kind === "markup_percent" ? override.percent : defaultMarkupPercent;
  const kept = keptShareBasisPoints(donationPercent);
  const minimum = minimumRetailPrice(labCostCents, donationPercent);
  if (kept <= 0 || minimum === null) return { ok: false, error: NO_KEPT_SHARE };
  const fromMarkup = ceilDiv(labCostCents * (10000 + round(markup * 100)), kept);
  return { ok: true, priceCents: Math.max(fromMarkup, minimum) };
}

/** The markup a fixed price amounts to, in whole percent; null when it cannot be told. */
export function impliedMarkupPercent(priceCents: number, labCostCents: number, donationPercent: number): number | null {
  const kept = keptShareBasisPoints(donationPercent);
  if (labCostCents <= 0 || kept <= 0) return null;
  return round(((priceCents * kept) / labCostCents - 10000) / 100);
}

export interface PrintEconomics {
  feeCents: number;
  donationCents: number;
  costToSellCents: number;
  profitCents: number;
}

export function printEconomics(labCostCents: number, retailCents: number, donationPercent: number): PrintEconomics {
  const fee = platformFeeCents(retailCents);
  const donation = donationCents(retailCents, donationPercent);
  const costToSell = labCostCents + fee + donation;
  return { feeCents: fee, donationCents: donation, costToSellCents: costToSell, profitCents: retailCents - costToSell };
}

export type PackageRuleLike = { kind: "discount_percent"; percent: number } | { kind: "fixed_price"; priceCents: number };

export function packagePriceFromRule(alaCarteCents: number, rule: PackageRuleLike): number {
  if (rule.kind === "fixed_price") return rule.priceCents;
  return round((alaCarteCents * (100 - rule.percent)) / 100);
}

export interface PackageEconomics {
  /** Negative when the package costs more than its contents bought separately. */
  percentOff: number;
  profitCents: number;
}

export function packageEconomics(priceCents: number, alaCarteCents: number, labCostCents: number, donationPercent: number): PackageEconomics {
  const percentOff = alaCarteCents === 0 ? 0 : round(((alaCarteCents - priceCents) * 100) / alaCarteCents);
  const profitCents = priceCents - labCostCents - platformFeeCents(priceCents) - donationCents(priceCents, donationPercent);
  return { percentOff, profitCents };
}

/** A price less `percent` of it. */
export function discountedCents(priceCents: number, percent: number): number {
  return priceCents - round((priceCents * percent) / 100);
}

/** A unit's price under the Gold perk: the discount stops at the floor, and never raises the price. */
export function goldPerkUnitPrice(unitPriceCents: number, percent: number, floorCents: number): number {
  return Math.min(unitPriceCents, Math.max(floorCents, discountedCents(unitPriceCents, percent)));
}

export type BreakEvenResult = { ok: true; photos: number } | { ok: false; error: string };

/** How many single photos the bundle price buys. */
export function bundleBreakEven(singlePriceCents: number, bundlePriceCents: number): BreakEvenResult {
  if (singlePriceCents <= 0) return { ok: false, error: "singlePriceCents must be positive" };
  return { ok: true, photos: Math.floor(bundlePriceCents / singlePriceCents) };
}

/** A further child's digital set under the multi-child discount. */
export function multiChildPrice(setPriceCents: number, percentOff: number): number {
  return discountedCents(setPriceCents, percentOff);
}
