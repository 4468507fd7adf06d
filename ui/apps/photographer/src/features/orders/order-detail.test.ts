import { describe, expect, it } from "vitest";

import {
  orderDiscounts,
  orderItemGroups,
  schoolDeliveryShipping,
  shipToLines,
  studentShortName,
  trackingLines,
} from "./order-detail";
import { orderFixture } from "./order-fixture";
import type { BatchShippingShare, Order, OrderItem } from "./order-record";

const AMARA = "aaaaaaaa-0000-4000-8000-000000000001";
const LEO = "bbbbbbbb-0000-4000-8000-000000000002";
const GOLD = "99999999-0000-4000-8000-000000000001";
const SILVER = "99999999-0000-4000-8000-000000000002";

let serial = 0;
function item(studentId: string, over: Partial<OrderItem> = {}): OrderItem {
  serial += 1;
  return {
    id: `00000000-0000-4000-8000-${String(serial).padStart(12, "0")}`,
    photoId: "11111111-0000-4000-8000-000000000000",
    studentId,
    productType: "print_5x7",
    labCatalogItemId: "whcc-5x7",
    quantity: 1,
    unitPriceCents: 1000,
    totalPriceCents: 1000,
    ...over,
  };
}

describe("items", () => {
  it("groups package lines at their first item, with distinct students and the group total", () => {
    const single = item(AMARA, { quantity: 2 });
    const gold1 = item(AMARA, { packageLineId: GOLD, packageTier: "gold", unitPriceCents: 4000 });
    const silver = item(LEO, { packageLineId: SILVER, packageTier: "silver" });
    const gold2 = item(LEO, { packageLineId: GOLD, packageTier: "gold", unitPriceCents: 2500, quantity: 2 });
    const gold3 = item(AMARA, { packageLineId: GOLD, packageTier: "gold", unitPriceCents: 100 });
    const groups = orderItemGroups([single, gold1, silver, gold2, gold3]);
    expect(groups.map((g) => (g.kind === "single" ? g.item.id : g.packageLineId))).toEqual([single.id, GOLD, SILVER]);
    expect(groups[1]).toMatchObject({ tier: "gold", studentIds: [AMARA, LEO], totalCents: 4000 + 5000 + 100 });
    expect(groups[2]).toMatchObject({ tier: "silver", studentIds: [LEO], totalCents: 1000 });
  });

  it("refuses a package item without a tier", () => {
    expect(() => orderItemGroups([item(AMARA, { packageLineId: GOLD })])).toThrow(`Package line ${GOLD} has no package tier`);
  });

  it("sums each kind of discount over the items", () => {
    expect(orderDiscounts([item(AMARA, { multiChildDiscountCents: 300 }), item(LEO, { multiChildDiscountCents: 200, goldPerkDiscountCents: 150 }), item(LEO)])).toEqual({
      multiChildCents: 500,
      goldPerkCents: 150,
    });
  });

  it.each([
    ["Amara", "Okafor", "Amara O."],
    ["Léo", "  Émile ", "Léo É."],
    ["Zoë", "   ", "Zoë"],
    ["Ana", "𝒵eta", "Ana 𝒵."],
  ])("names %s %j as %s", (firstName, lastName, expected) => {
    expect(studentShortName({ firstName, lastName })).toBe(expected);
  });
});

describe("fulfilment", () => {
  const address = { line1: "12 Birch Lane", city: "Springfield", state: "IL", postalCode: "62704" };

  it.each<[string, Partial<Order>, string[] | null]>([
    ["a live order", { recipientName: "Ngozi Okafor", shippingAddress: { ...address, line2: "Apt 4" } }, ["Ngozi Okafor", "12 Birch Lane", "Apt 4", "Springfield, IL 62704"]],
    ["an empty second line", { shippingAddress: { ...address, line2: "" } }, ["12 Birch Lane", "Springfield, IL 62704"]],
    ["no address", {}, null],
  ])("ships %s to %j", (_name, over, expected) => {
    expect(shipToLines(orderFixture(over))).toEqual(expected);
  });

  it("never shows an address on a removed order", () => {
    const { parentEmail: _email, ...rest } = orderFixture();
    expect(shipToLines({ ...rest, tombstonedAt: "2026-06-01T00:00:00Z" } as Order)).toBeNull();
  });

  it.each<[string, Partial<Order>, Array<{ text: string; url: string | null }>]>([
    [
      "links only web addresses",
      {
        shipments: [
          { carrier: "UPS", trackingNumber: "1Z", trackingUrl: "https://ups.example/1Z" },
          { carrier: "USPS", trackingNumber: "94", trackingUrl: "javascript:alert(1)" },
          { trackingNumber: "77", trackingUrl: "not a url" },
          { carrier: "DHL", trackingUrl: "http://dhl.example/x" },
        ],
      },
      [
        { text: "UPS · 1Z", url: "https://ups.example/1Z" },
        { text: "USPS · 94", url: null },
        { text: "77", url: null },
        { text: "DHL", url: "http://dhl.example/x" },
      ],
    ],
    ["falls back to the order's own carrier", { carrier: "FedEx", trackingNumber: "7712" }, [{ text: "FedEx · 7712", url: null }]],
    ["has nothing before shipping", {}, []],
  ])("tracking %s", (_name, over, expected) => {
    expect(trackingLines(orderFixture(over))).toEqual(expected);
  });
});

describe("school-delivery shipping", () => {
  const BATCH = "9b8a7c6d-5e4f-4a3b-9c2d-1e0f2a3b4c5d";
  const share = (over: Partial<BatchShippingShare>): BatchShippingShare => ({ allocatedCents: 900, recoveredCents: 0, returnedCents: 0, status: "pending", ...over });
  const batch = { batchId: BATCH, joinedAt: "2026-05-01T10:00:00Z" };

  it.each<[string, Partial<Order>, ReturnType<typeof schoolDeliveryShipping>]>([
    ["recovered in part, the rest owed", { deliveryBatch: batch, deliveryShipping: share({ recoveredCents: 300, status: "owed" }) }, { batchRef: "B-9b8a7c6d", netRecoveryCents: 300, owedCents: 600 }],
    ["returned beyond what was recovered", { deliveryBatch: batch, deliveryShipping: share({ recoveredCents: 300, returnedCents: 500, status: "owed" }) }, { batchRef: "B-9b8a7c6d", netRecoveryCents: 0, owedCents: 600 }],
    ["the share kept on the batch", { deliveryBatch: { ...batch, shipping: share({ recoveredCents: 900, status: "recovered" }) } }, { batchRef: "B-9b8a7c6d", netRecoveryCents: 900, owedCents: 0 }],
    ["nothing recovered and nothing owed", { deliveryBatch: batch, deliveryShipping: share({}) }, null],
    ["a share without a batch", { deliveryShipping: share({ recoveredCents: 300, status: "owed" }) }, null],
  ])("%s", (_name, over, expected) => {
    expect(schoolDeliveryShipping(orderFixture(over))).toEqual(expected);
  });
});
