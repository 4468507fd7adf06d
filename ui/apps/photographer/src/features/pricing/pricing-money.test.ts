import { describe, expect, it } from "vitest";

import { packageSlots, printSizeOf } from "./package-contents";
import {
  bundleBreakEven,
  goldPerkUnitPrice,
  impliedMarkupPercent,
  keptShareBasisPoints,
  minimumRetailPrice,
  multiChildPrice,
  NO_KEPT_SHARE,
  packageEconomics,
  packagePriceFromRule,
  priceFromMarkup,
  printEconomics,
} from "./pricing-money";

const NONE = { kind: "none" } as const;
const markup = (percent: number) => ({ kind: "markup_percent", percent }) as const;
const fixed = (priceCents: number) => ({ kind: "fixed_price", priceCents }) as const;

describe("a print's price and what it leaves", () => {
  it("lab cost 1000 at donation 5 % and markup 50 %: retail 1875, fee 281, donation 94, cost to sell 1375, profit 500", () => {
    expect(keptShareBasisPoints(5)).toBe(8000);
    expect(priceFromMarkup(1000, NONE, 50, 5)).toEqual({ ok: true, priceCents: 1875 });
    expect(priceFromMarkup(1000, markup(50), 300, 5)).toEqual({ ok: true, priceCents: 1875 });
    expect(printEconomics(1000, 1875, 5)).toEqual({ feeCents: 281, donationCents: 94, costToSellCents: 1375, profitCents: 500 });
  });

  it.each([
    // lab cost, donation, markup, retail
    [1000, 5, 0, 1252],
    [1000, 5, 0.01, 1252],
    [1000, 5, 0.2, 1253],
    [1000, 5, 0.25, 1254],
    [245, 5, 100, 613],
    [1000, 2.5, 50, 1819],
    [1000, 10, 50, 2000],
    [0, 5, 50, 2],
  ])("lab cost %i at donation %s %% and markup %s %% sells at %i (never under the minimum)", (labCost, donation, percent, retail) => {
    expect(priceFromMarkup(labCost, markup(percent), 0, donation)).toEqual({ ok: true, priceCents: retail });
  });

  it("the minimum leaves one cent above the lab cost: 1252 for 1000 at 5 %, not 1250", () => {
    expect(minimumRetailPrice(1000, 5)).toBe(1252);
    expect(printEconomics(1000, 1252, 5).profitCents).toBeGreaterThan(0);
    expect(printEconomics(1000, 1251, 5).profitCents).toBeLessThanOrEqual(0);
  });

  it("a fixed price stands as it is, even under the minimum", () => {
    expect(priceFromMarkup(1000, fixed(900), 50, 5)).toEqual({ ok: true, priceCents: 900 });
    expect(printEconomics(1000, 900, 5)).toEqual({ feeCents: 135, donationCents: 45, costToSellCents: 1180, profitCents: -280 });
  });

  it("fee and donation leaving nothing fail the markup price and the minimum", () => {
    expect(keptShareBasisPoints(85)).toBe(0);
    expect(minimumRetailPrice(1000, 85)).toBeNull();
    expect(priceFromMarkup(1000, NONE, 50, 85)).toEqual({ ok: false, error: NO_KEPT_SHARE });
    expect(priceFromMarkup(1000, fixed(1875), 50, 85)).toEqual({ ok: true, priceCents: 1875 });
    expect(impliedMarkupPercent(1875, 1000, 85)).toBeNull();
  });

  it.each([
    [1875, 1000, 5, 50],
    [1252, 1000, 5, 0],
    // −0.4 rounds to 0, written 0 rather than −0
    [1245, 1000, 5, 0],
    [900, 1000, 5, -28],
    [1875, 0, 5, null],
  ])("a fixed price of %i on lab cost %i at %s %% is a markup of %s", (price, labCost, donation, implied) => {
    const result = impliedMarkupPercent(price, labCost, donation);
    expect(result).toBe(implied);
    if (result === 0) expect(Object.is(result, -0)).toBe(false);
  });

  it("rounds fee and donation to the nearest cent, halves up", () => {
    expect(printEconomics(0, 10, 5)).toMatchObject({ feeCents: 2, donationCents: 1 });
    expect(printEconomics(0, 100, 2.5)).toMatchObject({ feeCents: 15, donationCents: 3 });
    expect(printEconomics(0, 30, 7.5)).toMatchObject({ feeCents: 5, donationCents: 2 });
  });
});

describe("packages", () => {
  it.each([
    [2982, { kind: "discount_percent", percent: 10 } as const, 2684],
    [2982, { kind: "discount_percent", percent: 0 } as const, 2982],
    [2982, { kind: "discount_percent", percent: 90 } as const, 298],
    [15, { kind: "discount_percent", percent: 50 } as const, 8],
    [2982, { kind: "fixed_price", priceCents: 4000 } as const, 4000],
  ])("à la carte %i under %o costs %i", (alaCarte, rule, price) => {
    expect(packagePriceFromRule(alaCarte, rule)).toBe(price);
  });

  it("tells the percent off (negative above à la carte) and the profit after fee and donation", () => {
    expect(packageEconomics(2684, 2982, 1270, 5)).toEqual({ percentOff: 10, profitCents: 2684 - 1270 - 403 - 134 });
    expect(packageEconomics(12900, 10083, 2760, 5)).toEqual({ percentOff: -28, profitCents: 12900 - 2760 - 1935 - 645 });
    expect(packageEconomics(500, 0, 0, 5)).toEqual({ percentOff: 0, profitCents: 500 - 75 - 25 });
  });

  it("holds 4, 5 and 7 print slots, numbered per size", () => {
    expect(packageSlots("bronze").map((slot) => slot.id)).toEqual([
      "bronze.print.5x7.1",
      "bronze.print.5x7.2",
      "bronze.print.4x6.1",
      "bronze.print.4x6.2",
    ]);
    expect(packageSlots("silver")).toHaveLength(5);
    const gold = packageSlots("gold");
    expect(gold).toHaveLength(7);
    expect(gold.filter((slot) => slot.sizeId === "4x6").map((slot) => slot.id).at(-1)).toBe("gold.print.4x6.4");
  });

  it("knows the package sizes in either orientation and nothing else", () => {
    expect([printSizeOf(6, 4), printSizeOf(5, 7), printSizeOf(10, 8), printSizeOf(11, 14), printSizeOf(2.5, 3.5)]).toEqual(["4x6", "5x7", "8x10", null, null]);
  });
});

describe("Gold perk, bundle and multi-child prices", () => {
  it.each([
    // unit, percent, floor, price
    [1000, 10, 500, 900],
    [1000, 50, 700, 700],
    [1000, 0, 700, 1000],
    // a floor above the unit price never raises it
    [1000, 0, 1200, 1000],
    [1000, 20, 1200, 1000],
    [863, 50, 433, 433],
  ])("a unit of %i at %i %% off with floor %i costs %i", (unit, percent, floor, price) => {
    expect(goldPerkUnitPrice(unit, percent, floor)).toBe(price);
  });

  it("the bundle breaks even after floor(bundle ÷ single) photos; a single price that is not positive fails", () => {
    expect(bundleBreakEven(1600, 4400)).toEqual({ ok: true, photos: 2 });
    expect(bundleBreakEven(1600, 4800)).toEqual({ ok: true, photos: 3 });
    expect(bundleBreakEven(1600, 1000)).toEqual({ ok: true, photos: 0 });
    expect(bundleBreakEven(0, 4400)).toEqual({ ok: false, error: "singlePriceCents must be positive" });
  });

  it("takes the percent off a further child's set, rounded to the cent", () => {
    expect(multiChildPrice(4400, 20)).toBe(3520);
    expect(multiChildPrice(4999, 15)).toBe(4249);
    expect(multiChildPrice(4400, 0)).toBe(4400);
  });
});
