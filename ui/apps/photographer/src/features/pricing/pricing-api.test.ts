import { apiErrorDetails, createApiClient, isApiError } from "@lumenfold/api-client";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";

import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { BUNDLE_PRODUCT_ID, SINGLE_PHOTO_PRODUCT_ID } from "../../../../../tests/standins/pricing-fixtures";
import { refuseNextPrice } from "../../../../../tests/standins/pricing-routes";
import { createServiceStandin } from "../../../../../tests/standins/service";
import { fetchLabCatalog, fetchProducts, updateLabItem, updateProduct } from "./pricing-api";
import { houseProductSchema, labCatalogSchema, packagePricingRowSchema } from "./pricing-record";

const standin = createServiceStandin();
const BASE = "http://127.0.0.1:9";
const client = createApiClient({ baseUrl: BASE, getToken: async () => STANDIN_TOKEN });
const original = globalThis.fetch;
beforeAll(() => {
  globalThis.fetch = standin.fetch;
});
afterAll(() => {
  globalThis.fetch = original;
});
beforeEach(() => standin.reset());

const failureOf = (promise: Promise<unknown>) => promise.then(() => null, (error: unknown) => error);
const put = (body: unknown) =>
  standin.fetch(`${BASE}/api/photographer/profile`, {
    method: "PUT",
    headers: { Authorization: `Bearer ${STANDIN_TOKEN}`, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });

describe("pricing calls against the stand-in", () => {
  it("reads the catalogue with prices and floors that follow the stored rules", async () => {
    const catalog = await fetchLabCatalog(client);
    const metallic = catalog.items.find((row) => row.item.id === "whcc-8x10-metallic");
    expect(metallic).toMatchObject({ override: { kind: "markup_percent", percent: 50 }, resolvedPriceCents: 1875, minimumPriceCents: 1252 });
    expect(catalog.packages.map((row) => [row.tier, row.priceCents, row.belowFloor])).toEqual([
      ["bronze", 4208, false],
      ["silver", 6100, false],
      ["gold", 12900, false],
    ]);

    const row = await updateLabItem(client, "whcc-8x10-metallic", { override: { kind: "fixed_price", priceCents: 900 } });
    expect(row).toMatchObject({ resolvedPriceCents: 900, minimumPriceCents: 1252 });
    expect((await fetchLabCatalog(client)).items.find((r) => r.item.id === "whcc-8x10-metallic")?.override).toEqual({ kind: "fixed_price", priceCents: 900 });
  });

  it("refuses a print body with any key but the override, and an unknown item", async () => {
    const extra = await failureOf(client.patch("/api/lab-catalog/whcc-4x6-lustre", labCatalogSchema, { override: { kind: "none" }, priceCents: 5 }));
    expect(isApiError(extra, "VALIDATION_ERROR")).toBe(true);
    const unknown = await failureOf(updateLabItem(client, "whcc/none", { override: { kind: "none" } }));
    expect(isApiError(unknown, "NOT_FOUND")).toBe(true);
    expect(standin.requests.at(-1)?.path).toBe("/api/lab-catalog/whcc%2Fnone");
  });

  it("updates a product's price and discount, and refuses other keys and a discount on the single photo", async () => {
    const discount = { enabled: true, secondChildPercentOff: 10, additionalChildPercentOff: 20 };
    expect(await updateProduct(client, BUNDLE_PRODUCT_ID, { multiChildDiscount: discount })).toMatchObject({ multiChildDiscount: discount });
    expect((await updateProduct(client, SINGLE_PHOTO_PRODUCT_ID, { priceCents: 1800 })).priceCents).toBe(1800);
    expect((await fetchProducts(client)).map((p) => p.priceCents)).toEqual([1800, 4400, 999]);

    const extra = await failureOf(client.patch(`/api/products/${BUNDLE_PRODUCT_ID}`, houseProductSchema, { type: "digital_photo" }));
    expect(isApiError(extra, "VALIDATION_ERROR")).toBe(true);
    const misplaced = await failureOf(updateProduct(client, SINGLE_PHOTO_PRODUCT_ID, { multiChildDiscount: discount }));
    expect(isApiError(misplaced, "VALIDATION_ERROR")).toBe(true);
  });

  it("checks the profile's pricing fields and stores the rules the catalogue then prices by", async () => {
    for (const body of [
      { defaultLabMarkupPercent: 1000.5 },
      { goldPerkPercent: 12.5 },
      { packagePricing: { bronze: { kind: "discount_percent", percent: 10 } } },
      { packagePricing: { bronze: { kind: "discount_percent", percent: 91 }, silver: { kind: "fixed_price", priceCents: 1 }, gold: { kind: "fixed_price", priceCents: 1 } } },
    ]) {
      expect((await put(body)).status, JSON.stringify(body)).toBe(400);
    }
    const rules = { bronze: { kind: "fixed_price", priceCents: 5000 }, silver: { kind: "discount_percent", percent: 0 }, gold: { kind: "discount_percent", percent: 90 } };
    expect((await put({ packagePricing: rules, defaultLabMarkupPercent: 50 })).status).toBe(200);
    const catalog = await fetchLabCatalog(client);
    expect(catalog.defaultLabMarkupPercent).toBe(50);
    expect(catalog.packages.map((row) => [row.priceCents, row.belowFloor])).toEqual([
      [5000, false],
      [catalog.packages[1]!.alaCarteCents, false],
      [Math.round(catalog.packages[2]!.alaCarteCents / 10), true],
    ]);
  });

  it("answers a scripted floor refusal once, with its details, and stores nothing", async () => {
    refuseNextPrice(standin.state, { minimumPriceCents: 1400 });
    const refused = await failureOf(updateLabItem(client, "whcc-8x10-metallic", { override: { kind: "fixed_price", priceCents: 1300 } }));
    expect(apiErrorDetails(refused, "PRICE_BELOW_LAB_COST")).toEqual({ minimumPriceCents: 1400 });
    expect((await fetchLabCatalog(client)).items.find((r) => r.item.id === "whcc-8x10-metallic")?.override.kind).toBe("markup_percent");
    expect((await updateLabItem(client, "whcc-8x10-metallic", { override: { kind: "fixed_price", priceCents: 1300 } })).resolvedPriceCents).toBe(1300);

    refuseNextPrice(standin.state, { minimumPriceCents: 9100, packageTier: "silver" });
    const stored = (await (await put({ goldPerkPercent: 20 })).json()) as { data: { packagePricing: unknown } };
    const answer = await put({ packagePricing: stored.data.packagePricing });
    expect(answer.status).toBe(422);
    expect(await answer.json()).toMatchObject({ error: { code: "PRICE_BELOW_LAB_COST", details: { minimumPriceCents: 9100, packageTier: "silver" } } });
  });
});

describe("pricing records", () => {
  const row = {
    tier: "gold",
    slots: [],
    alaCarteCents: 13302,
    priceCents: 12900,
    printsPriceCents: 8633,
    digitalSet: { productId: BUNDLE_PRODUCT_ID, alaCarteCents: 4400, setShareCents: 4267 },
    rule: { kind: "fixed_price", priceCents: 12900 },
    labCostCents: 2760,
    minimumPriceCents: 3451,
    economics: { percentOff: 3, profitCents: 7560 },
    belowFloor: false,
  };
  const messages = (value: unknown) => {
    const parsed = packagePricingRowSchema.safeParse(value);
    return parsed.success ? [] : parsed.error.issues.map((issue) => issue.message);
  };

  it("holds a package's digital set to its tier and its split to its price", () => {
    expect(messages(row)).toEqual([]);
    expect(messages({ ...row, tier: "silver" })).toEqual(["digitalSet must match the tier"]);
    expect(messages({ ...row, digitalSet: null, printsPriceCents: 12900 })).toEqual(["digitalSet must match the tier"]);
    expect(messages({ ...row, printsPriceCents: 8634 })).toEqual(["printsPriceCents plus the set share must equal priceCents"]);
  });

  it("keeps the multi-child discount on the bundle and in order", () => {
    const product = { id: BUNDLE_PRODUCT_ID, photographerId: BUNDLE_PRODUCT_ID, type: "digital_download", label: "Bundle", priceCents: 4400, createdAt: "2026-09-14T08:30:00.000Z", updatedAt: "2026-09-14T08:30:00.000Z" };
    const issues = (discount: object, type = "digital_download") => {
      const parsed = houseProductSchema.safeParse({ ...product, type, multiChildDiscount: discount });
      return parsed.success ? [] : parsed.error.issues.map((issue) => issue.message);
    };
    expect(houseProductSchema.parse(product)._v).toBe(1);
    expect(issues({ enabled: true, secondChildPercentOff: 10, additionalChildPercentOff: 10 })).toEqual([]);
    expect(issues({ enabled: false, secondChildPercentOff: 0, additionalChildPercentOff: 0 })).toEqual([]);
    expect(issues({ enabled: true, secondChildPercentOff: 0, additionalChildPercentOff: 5 })).toEqual(["secondChildPercentOff must be at least 1 when enabled"]);
    expect(issues({ enabled: false, secondChildPercentOff: 10, additionalChildPercentOff: 5 })).toEqual(["additionalChildPercentOff must not be lower than secondChildPercentOff"]);
    expect(issues({ enabled: true, secondChildPercentOff: 10, additionalChildPercentOff: 20 }, "digital_photo")).toEqual([
      "multiChildDiscount applies only to the digital_download product",
    ]);
  });
});
