import { describe, expect, it } from "vitest";

import {
  checkMultiChild,
  multiChildChanged,
  readDefaultMarkup,
  readGoldPerk,
  readPackageRule,
  readPrintOverride,
} from "./editor-rules";
import type { LabCatalogRow } from "./pricing-record";
import { bundleHints, goldPerkClampedSizes, rowsNeedingAttention } from "./pricing-views";

describe("what the editors accept", () => {
  it.each([
    ["0", 0],
    [" 12.5 ", 12.5],
    ["1000", 1000],
    ["7.", 7],
    [".5", 0.5],
    ["1000.01", "range"],
    ["", "range"],
    [".", "range"],
  ])("default markup %j reads as %j", (text, expected) => {
    const read = readDefaultMarkup(text);
    expect(read.ok ? read.value : read.problem).toEqual(expected);
  });

  it.each([
    ["discount_percent", "90", { kind: "discount_percent", percent: 90 }],
    ["discount_percent", "0", { kind: "discount_percent", percent: 0 }],
    ["discount_percent", "12.5", "discount"],
    ["discount_percent", "91", "discount"],
    ["discount_percent", "  ", "required"],
    ["fixed_price", "49.99", { kind: "fixed_price", priceCents: 4999 }],
    ["fixed_price", "0", "fixed"],
    ["fixed_price", "1.234", "fixed"],
    ["fixed_price", "", "required"],
  ] as const)("a package rule %s of %j reads as %j", (kind, text, expected) => {
    const read = readPackageRule({ kind, text });
    expect(read.ok ? read.value : read.problem).toEqual(expected);
  });

  it.each([
    ["none", "", { kind: "none" }],
    ["markup_percent", "10000", { kind: "markup_percent", percent: 10000 }],
    ["markup_percent", "37.25", { kind: "markup_percent", percent: 37.25 }],
    ["markup_percent", "10000.5", "markup"],
    ["markup_percent", "", "required"],
    ["fixed_price", "0", { kind: "fixed_price", priceCents: 0 }],
    ["fixed_price", "$18.75", { kind: "fixed_price", priceCents: 1875 }],
    ["fixed_price", "18.7.5", "fixed"],
    ["fixed_price", " ", "required"],
  ] as const)("a print rule %s of %j reads as %j", (kind, text, expected) => {
    const read = readPrintOverride({ kind, text });
    expect(read.ok ? read.value : read.problem).toEqual(expected);
  });

  it.each([
    ["0", 0],
    [" 50 ", 50],
    ["51", "invalid"],
    ["5.5", "invalid"],
    ["", "invalid"],
  ])("a Gold perk of %j reads as %j", (text, expected) => {
    const read = readGoldPerk(text);
    expect(read.ok ? read.value : read.problem).toEqual(expected);
  });

  it("multi-child percents: 10 then 5 is out of order, 0 is out of range even with the switch off", () => {
    expect(checkMultiChild({ enabled: true, second: "10", additional: "5" })).toEqual({ secondError: null, additionalError: "order", discount: null });
    expect(checkMultiChild({ enabled: false, second: "0", additional: "20" })).toEqual({ secondError: "range", additionalError: null, discount: null });
    expect(checkMultiChild({ enabled: false, second: "20", additional: "51" }).additionalError).toBe("range");
    expect(checkMultiChild({ enabled: true, second: " 10", additional: "10" }).discount).toEqual({
      enabled: true,
      secondChildPercentOff: 10,
      additionalChildPercentOff: 10,
    });
  });

  it("a multi-child draft has changed when the switch or a trimmed text differs", () => {
    const stored = { enabled: false, secondChildPercentOff: 20, additionalChildPercentOff: 20 };
    expect(multiChildChanged({ enabled: false, second: " 20 ", additional: "20" }, stored)).toBe(false);
    expect(multiChildChanged({ enabled: true, second: "20", additional: "20" }, stored)).toBe(true);
    expect(multiChildChanged({ enabled: false, second: "20", additional: "25" }, stored)).toBe(true);
  });
});

const NOW = Date.parse("2026-10-01T12:00:00.000Z");
const DAY = 86_400_000;

function row(id: string, size: [number, number], resolvedPriceCents: number, minimumPriceCents: number, expiresAt: string | null = null): LabCatalogRow {
  return {
    item: {
      _v: 1,
      id,
      productRef: id,
      selections: {},
      category: "loose_print",
      displayName: id,
      widthInches: size[0],
      heightInches: size[1],
      baseCostCents: 0,
      minPixelsWidth: 1,
      minPixelsHeight: 1,
      expiresAt,
      active: true,
      lastSyncedAt: "2026-09-14T08:30:00.000Z",
    },
    override: { kind: "none" },
    resolvedPriceCents,
    minimumPriceCents,
    expiresAt,
  };
}

describe("notices", () => {
  it("flags expired rows, rows expiring within 30 days and rows below their floor", () => {
    const rows = [
      row("expired", [4, 6], 900, 400, new Date(NOW - DAY).toISOString()),
      row("expires now", [4, 6], 900, 400, new Date(NOW).toISOString()),
      row("in 29 days", [4, 6], 900, 400, new Date(NOW + 29 * DAY).toISOString()),
      row("in 30 days", [4, 6], 900, 400, new Date(NOW + 30 * DAY).toISOString()),
      row("no expiry", [4, 6], 900, 400),
      row("below floor", [4, 6], 300, 377),
      row("at floor", [4, 6], 377, 377),
    ];
    expect(rowsNeedingAttention(rows, NOW).map((r) => r.item.id)).toEqual(["expired", "expires now", "in 29 days", "below floor"]);
  });

  it.each([
    // single, bundle, break-even photos, not cheaper
    [1600, 4400, 2, false],
    [1600, 4800, 3, true],
    [1600, 6000, 3, true],
    [1600, 1500, null, false],
    [0, 4400, null, false],
    [0, 0, null, false],
  ])("a single photo at %i and a bundle at %i: break-even %s, not cheaper %s", (single, bundle, photos, notCheaper) => {
    expect(bundleHints(single, bundle)).toEqual({ breakEvenPhotos: photos, notCheaper });
  });

  it("names the package sizes whose floor stops the Gold perk, never at 0 %", () => {
    const rows = [row("4x6", [6, 4], 863, 433), row("5x7", [5, 7], 1475, 739), row("8x10", [8, 10], 1875, 1252), row("11x14", [11, 14], 4500, 4000)];
    expect(goldPerkClampedSizes(rows, 0)).toEqual([]);
    expect(goldPerkClampedSizes(rows, 40)).toEqual(["8x10"]);
    expect(goldPerkClampedSizes(rows, 50)).toEqual(["4x6", "5x7", "8x10"]);
    // A row already under its floor takes no perk at all: clamped at any percent.
    expect(goldPerkClampedSizes([row("low", [4, 6], 300, 377)], 0)).toEqual([]);
    expect(goldPerkClampedSizes([row("low", [4, 6], 300, 377)], 1)).toEqual(["4x6"]);
  });
});
