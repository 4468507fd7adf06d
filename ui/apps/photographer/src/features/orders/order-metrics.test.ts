import { describe, expect, it } from "vitest";

import { apportionByLargestRemainder } from "./apportion";
import { batchReference } from "./batch-reference";
import { disputeFixture, keyed, orderFixture } from "./order-fixture";
import { apportionRefundedFee, orderMoneyMetrics, sumOrderMetrics, type FeeParts, type OrderMoneyMetrics } from "./order-metrics";
import type { Order } from "./order-record";
import { filterOrdersByRange, orderRangeStart, type OrderDateRange } from "./order-ranges";

describe("largest-remainder split", () => {
  it.each<[number, number[], number[]]>([
    [100, [1, 1, 1], [34, 33, 33]],
    [5, [1, 3], [1, 4]],
    // Equal remainders: the earlier part takes the spare cent.
    [1, [2, 2], [1, 0]],
    [0, [1, 1], [0, 0]],
    [7, [0, 0], [0, 0]],
  ])("splits %i over %j", (amount, weights, parts) => {
    expect(apportionByLargestRemainder(amount, weights)).toEqual(parts);
  });
});

describe("refunded fee split", () => {
  const parts = (schoolDonationCents: number, platformFeeCents: number, taxCents: number, labTotalCents: number | null): FeeParts => ({
    schoolDonationCents,
    platformFeeCents,
    taxCents,
    labTotalCents,
  });

  it.each<[string, number, FeeParts, FeeParts]>([
    ["over donation, fee, tax and lab", 300, parts(200, 500, 300, 500), parts(40, 100, 60, 100)],
    ["without the lab once it keeps its money", 300, parts(200, 500, 300, null), parts(60, 150, 90, null)],
    ["wholly to the platform fee when nothing weighs", 50, parts(0, 0, 0, null), parts(0, 50, 0, null)],
    ["to nothing when no fee came back", 0, parts(200, 500, 300, 500), parts(0, 0, 0, 0)],
    // Weighed as −500, the fee would take −500 and donation, tax and lab 1000 of a 500 refund.
    ["with a negative platform fee weighing nothing", 500, parts(200, -500, 300, 500), parts(100, 0, 150, 250)],
  ])("splits %s", (_name, refund, weights, expected) => {
    const split = apportionRefundedFee(refund, weights);
    expect(split).toEqual(expected);
  });
});

// A $50 order: $42 of prints, $5 shipping, $3 tax. Of the charge the
// photographer's share is $35 and the application fee $15, which carries a $2
// donation, the $3 tax, $5 of lab costs and a $5 platform fee.
const SNAPSHOT = {
  _v: 2 as const,
  applicationFeeCents: 1500,
  schoolDonationCents: 200,
  photographerShareCents: 3500,
  labPrintCostCents: 400,
  labShippingCents: 100,
  donationPercentStandard: 5,
};
const paid = (over: Partial<Order> = {}) =>
  orderFixture({ subtotalCents: 4200, shippingCents: 500, taxCents: 300, totalCents: 5000, revenueSplitSnapshot: SNAPSHOT, ...over });

type Shown = Omit<OrderMoneyMetrics, "order" | "totalCents">;
const shown = (over: Partial<Shown> = {}): Shown => ({
  saleCents: 4700,
  refundedCents: 0,
  disputeLostCents: 0,
  disputeRecoveryOwedCents: 0,
  labPrintCostCents: 400,
  labShippingCents: 100,
  schoolDonationCents: 200,
  platformFeeCents: 500,
  payoutCents: 3500,
  ...over,
});
const sync = (transferReversedCents: number, applicationFeeRefundedCents: number, chargeAmountRefundedCents: number) => ({
  transferReversedCents,
  applicationFeeRefundedCents,
  chargeAmountRefundedCents,
  syncedAt: "2026-05-05T10:00:00Z",
});
const lost = (amountCents: number, owed?: number) =>
  disputeFixture("lost", {
    disputeId: `dp_${amountCents}`,
    amountCents,
    ...(owed === undefined ? {} : { lossRecovery: { photographerRecoveryOwedCents: owed, unrecoverableCents: 0, recordedAt: "2026-05-09T10:00:00Z" } }),
  });

describe("order money metrics", () => {
  it.each<[string, Order, Shown]>([
    ["a paid order", paid(), shown()],
    [
      "an order without a snapshot",
      paid({ revenueSplitSnapshot: undefined }),
      shown({ labPrintCostCents: null, labShippingCents: null, schoolDonationCents: 0, platformFeeCents: 0, payoutCents: 0 }),
    ],
    [
      "a version 1 snapshot, whose lab costs were not recorded",
      paid({ revenueSplitSnapshot: { ...SNAPSHOT, _v: undefined } }),
      shown({ labPrintCostCents: null, labShippingCents: null, platformFeeCents: 1000 }),
    ],
    [
      "a $10 refund estimated before the lab has the order",
      paid({ amountRefundedCents: 1000 }),
      shown({ refundedCents: 1000, schoolDonationCents: 160, platformFeeCents: 400, payoutCents: 2800 }),
    ],
    [
      "a $10 refund estimated after the lab has the order",
      paid({ amountRefundedCents: 1000, submittedToLabAt: "2026-05-02T10:00:00Z" }),
      shown({ refundedCents: 1000, schoolDonationCents: 140, platformFeeCents: 350, payoutCents: 2800 }),
    ],
    [
      "a refund the service has synced",
      paid({ refundSync: sync(1000, 0, 1200) }),
      shown({ refundedCents: 1200, payoutCents: 2500 }),
    ],
    [
      "a refunded order the lab rejected",
      paid({ status: "refunded", labSubmissionIdempotencyKey: "k", rejectedAt: "2026-05-03T10:00:00Z" }),
      shown({ refundedCents: 5000, schoolDonationCents: 0, platformFeeCents: 0, payoutCents: 0 }),
    ],
    [
      "a lost dispute whose share is owed, beside a won one",
      paid({ disputes: keyed([lost(1000, 700), disputeFixture("won", { amountCents: 500 })], (d) => d.disputeId) }),
      shown({ disputeLostCents: 1000, disputeRecoveryOwedCents: 700, payoutCents: 2800 }),
    ],
    [
      "a payout that cannot go below 0",
      paid({ refundSync: sync(3000, 0, 0), disputes: keyed([lost(1000, 1000)], (d) => d.disputeId) }),
      shown({ disputeLostCents: 1000, disputeRecoveryOwedCents: 1000, payoutCents: 0 }),
    ],
    [
      "a full refund where lab cost and tax outweigh the application fee",
      paid({ amountRefundedCents: 5000, revenueSplitSnapshot: { ...SNAPSHOT, applicationFeeCents: 500, photographerShareCents: 4500 } }),
      shown({ refundedCents: 5000, schoolDonationCents: 100, platformFeeCents: 0, payoutCents: 0 }),
    ],
  ])("shows %s", (_name, order, expected) => {
    const { order: _order, totalCents, ...rest } = orderMoneyMetrics(order);
    expect(totalCents).toBe(order.totalCents);
    expect(rest).toEqual(expected);
  });

  it("sums sales net of refunds and lost disputes", () => {
    const metrics = [paid(), paid({ amountRefundedCents: 1000 }), paid({ disputes: keyed([lost(5000)], (d) => d.disputeId) })].map(orderMoneyMetrics);
    expect(sumOrderMetrics(metrics)).toEqual({ salesCents: 5000 + 4000 + 0, payoutCents: 3500 + 2800 + 3500, orderCount: 3 });
    expect(sumOrderMetrics([])).toEqual({ salesCents: 0, payoutCents: 0, orderCount: 0 });
  });
});

describe("date ranges", () => {
  const NOW = Date.parse("2026-03-10T15:00:00Z");

  it.each<[OrderDateRange, string | null]>([
    ["7d", "2026-03-03T15:00:00.000Z"],
    ["30d", "2026-02-08T15:00:00.000Z"],
    ["90d", "2025-12-10T15:00:00.000Z"],
    ["ytd", "2026-01-01T00:00:00.000Z"],
    ["all", null],
  ])("starts %s at %s", (range, start) => {
    const at = orderRangeStart(range, NOW);
    expect(at === null ? null : new Date(at).toISOString()).toBe(start);
  });

  it("keeps the orders created at or after the start", () => {
    const created = ["2026-03-03T15:00:00Z", "2026-03-03T14:59:59.999Z", "2025-12-31T23:59:59Z"];
    const orders = created.map((createdAt) => ({ createdAt }));
    expect(filterOrdersByRange(orders, "7d", NOW).map((o) => o.createdAt)).toEqual([created[0]]);
    expect(filterOrdersByRange(orders, "ytd", NOW)).toHaveLength(2);
    expect(filterOrdersByRange(orders, "all", NOW)).toHaveLength(3);
  });
});

describe("batch reference", () => {
  const BATCH = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
  it.each<[string, string]>([
    ["", "B-9a8b7c6d"],
    ["Room 12!", "B-9a8b7c6d-Room12"],
    ["---", "B-9a8b7c6d"],
    ["ÉcoleAB", "B-9a8b7c6d-coleAB"],
    ["abcdefghijklmnopqrstuvwxyz", "B-9a8b7c6d-abcdefghijklmnopqrstu"],
  ])("with suffix %j reads %s", (suffix, reference) => {
    expect(batchReference(BATCH, suffix)).toBe(reference);
  });
});
