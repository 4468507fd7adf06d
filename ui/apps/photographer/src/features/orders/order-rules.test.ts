import { describe, expect, it } from "vitest";

import { itemsSummaryText, orderItemsSummary, type CountTranslate } from "./items-summary";
import { disputeFixture, keyed, orderFixture, refundFixture } from "./order-fixture";
import { orderMoneyMetrics } from "./order-metrics";
import type { Dispute, Order, OrderItem } from "./order-record";
import { filterOrdersByRange } from "./order-ranges";
import {
  isRefundOwed,
  isRefundable,
  matchesOrderSearch,
  orderHold,
  orderReference,
  orderStatusLine,
  refundableRemainingCents,
  type StatusLine,
} from "./order-rules";
import { orderListRows, orderTabCounts, shownOrderTab, type OrderTab } from "./order-tabs";
import type { Refund } from "./refund-record";

const refunds = (...entries: Refund[]) => keyed(entries, (refund) => refund.refundId);
const disputes = (...entries: Dispute[]) => keyed(entries, (dispute) => dispute.disputeId);
const paid = (over: Partial<Order> = {}) => orderFixture({ totalCents: 5000, ...over });
const removed = (over: Partial<Order> = {}) => {
  const { parentEmail: _email, ...rest } = paid(over);
  return { ...rest, tombstonedAt: "2026-06-01T00:00:00Z" } as Order;
};
const quoteHold = (released: boolean): Order["labQuoteHold"] => ({
  _v: 1,
  reason: "quote_above_charge",
  heldAt: "2026-05-02T10:00:00Z",
  chargedLabPrintCents: 400,
  chargedLabShippingCents: 100,
  quotedProductsCents: 600,
  quotedShippingCents: 100,
  quotedTaxCents: 0,
  thresholdCents: 50,
  idempotencyKey: "quote-1",
  ...(released ? { release: { releaseId: crypto.randomUUID(), releasedAt: "2026-05-03T10:00:00Z", acceptedQuoteTotalCents: 700 } } : {}),
});
const IN_FLIGHT = { refundRequestId: crypto.randomUUID(), at: "2026-05-04T10:00:00Z" };

describe("refund rules", () => {
  it.each<[string, Order, number, boolean, boolean]>([
    ["a confirmed order", paid(), 5000, true, false],
    ["a pending payment", paid({ status: "pending" }), 5000, false, false],
    ["a cancelled order", paid({ status: "cancelled" }), 5000, false, false],
    ["an order the lab rejected", paid({ status: "rejected" }), 5000, true, true],
    ["a rejected order whose refund is on its way", paid({ status: "rejected", refundInFlight: IN_FLIGHT }), 5000, true, false],
    [
      "refunds that failed or were canceled, beside one pending",
      paid({ refunds: refunds(refundFixture(1000, "failed"), refundFixture(500, "canceled"), refundFixture(700, "pending")) }),
      4300,
      true,
      false,
    ],
    ["an order refunded in full", paid({ status: "rejected", refunds: refunds(refundFixture(5000, "succeeded")) }), 0, false, false],
    ["a removed order", removed({ status: "rejected" }), 5000, false, false],
    ["a lost dispute", paid({ disputes: disputes(disputeFixture("lost")) }), 5000, false, false],
    ["an open dispute on a charge still refundable", paid({ disputes: disputes(disputeFixture("needs_response")) }), 5000, true, false],
    ["an open dispute on a charge no longer refundable", paid({ disputes: disputes(disputeFixture("under_review", { chargeRefundable: false })) }), 5000, false, false],
    ["a won dispute on a charge no longer refundable", paid({ disputes: disputes(disputeFixture("won", { chargeRefundable: false })) }), 5000, true, false],
  ])("%s", (_name, order, remaining, refundable, owed) => {
    expect([refundableRemainingCents(order), isRefundable(order), isRefundOwed(order)]).toEqual([remaining, refundable, owed]);
  });
});

describe("holds and the status line", () => {
  it.each<[string, Order, ReturnType<typeof orderHold>, StatusLine | null]>([
    ["a plain order", paid(), null, null],
    ["a refund owed", paid({ status: "rejected" }), null, { key: "orders.line.refundOwed", tone: "warning" }],
    [
      "a refund owed during an open dispute",
      paid({ status: "rejected", disputes: disputes(disputeFixture("needs_response")) }),
      "dispute",
      { key: "orders.line.refundOwed", tone: "warning" },
    ],
    [
      "an open inquiry over a payment review",
      paid({ status: "payment_review", disputes: disputes(disputeFixture("warning_needs_response")) }),
      "dispute",
      { key: "orders.line.onHold.dispute", tone: "info" },
    ],
    ["a payment review", paid({ status: "payment_review" }), "paymentReview", { key: "orders.line.onHold.paymentReview", tone: "info" }],
    ["a lab price check", paid({ labQuoteHold: quoteHold(false) }), "labPriceCheck", { key: "orders.line.onHold.labPriceCheck", tone: "info" }],
    ["a released lab price check", paid({ labQuoteHold: quoteHold(true) }), null, null],
    ["a lab price check once in production", paid({ status: "processing", labQuoteHold: quoteHold(false) }), null, null],
    [
      "a lost dispute",
      paid({
        disputes: disputes(
          disputeFixture("lost", { lossRecovery: { photographerRecoveryOwedCents: 700, unrecoverableCents: 0, recordedAt: "2026-05-09T10:00:00Z" } }),
        ),
      }),
      null,
      { key: "orders.line.disputeLost", tone: "neutral", amountCents: 700 },
    ],
    [
      "refunds processing",
      paid({ refunds: refunds(refundFixture(300, "pending"), refundFixture(200, "requires_action"), refundFixture(100, "failed")) }),
      null,
      { key: "orders.line.refundPending", tone: "neutral", amountCents: 500 },
    ],
    [
      "a partial refund",
      paid({ amountRefundedCents: 1200, refunds: refunds(refundFixture(1200, "succeeded")) }),
      null,
      { key: "orders.line.partiallyRefunded", tone: "neutral", amountCents: 1200 },
    ],
    ["a full refund", paid({ status: "refunded" }), null, null],
  ])("%s", (_name, order, hold, line) => {
    expect(orderHold(order)).toBe(hold);
    expect(orderStatusLine(orderMoneyMetrics(order))).toEqual(line);
  });
});

describe("search", () => {
  const ORDER = orderFixture({ id: "ab12cd34-5e6f-4a7b-8c9d-0e1f2a3b4c5d", parentEmail: "Maria.Lopez@Example.org" });
  const REMOVED = removed({ id: ORDER.id });

  it("shows the reference in upper case", () => {
    expect(orderReference(ORDER.id)).toBe("AB12CD34");
  });

  it.each<[string, string, boolean, boolean]>([
    ["nothing", "   ", true, true],
    ["the reference after a #", " #AB12CD34 ", true, true],
    ["part of the id", "4a7b", true, true],
    ["the e-mail in another case", "maria.LOPEZ", true, false],
    ["a # before an e-mail", "#maria", true, false],
    ["two # signs", "##ab12", false, false],
    ["someone else", "jones@", false, false],
  ])("%s", (_name, query, live, gone) => {
    expect([matchesOrderSearch(ORDER, query), matchesOrderSearch(REMOVED, query)]).toEqual([live, gone]);
  });
});

describe("items summary", () => {
  const item = (over: Partial<OrderItem>) => ({ ...orderFixture().items[0]!, labCatalogItemId: undefined, ...over });
  const LINE_A = crypto.randomUUID();
  const LINE_B = crypto.randomUUID();
  // English plural forms as the translation files give them.
  const english: CountTranslate = (key, options) => {
    const count = options?.count ?? 0;
    const words: Record<string, [string, string]> = {
      "orders.package.count": ["package", "packages"],
      "orders.items.print": ["print", "prints"],
      "orders.items.digital": ["download", "downloads"],
    };
    const word = words[key];
    return word === undefined ? " · " : `${count} ${count === 1 ? word[0] : word[1]}`;
  };

  it.each<[string, Partial<OrderItem>[], string]>([
    ["one print", [{ labCatalogItemId: "8x10" }], "1 print"],
    [
      "two package lines of several items, prints by quantity and a download",
      [
        { packageLineId: LINE_A, packageTier: "gold", labCatalogItemId: "8x10" },
        { packageLineId: LINE_A, packageTier: "gold" },
        { packageLineId: LINE_B, packageTier: "bronze", labCatalogItemId: "5x7" },
        { labCatalogItemId: "wallet", quantity: 3 },
        {},
      ],
      "2 packages · 3 prints · 1 download",
    ],
    ["downloads only", [{ quantity: 2 }], "2 downloads"],
  ])("counts %s", (_name, items, text) => {
    expect(itemsSummaryText(orderItemsSummary(items.map(item)), english)).toBe(text);
  });
});

describe("tabs", () => {
  const NOW = Date.parse("2026-05-20T12:00:00Z");
  const at = (daysAgo: number) => new Date(NOW - daysAgo * 86_400_000).toISOString();
  const order = (id: number, daysAgo: number, over: Partial<Order>) =>
    paid({ id: `00000000-0000-4000-8000-${String(id).padStart(12, "0")}`, createdAt: at(daysAgo), ...over });
  const ORDERS = [
    order(1, 40, { status: "rejected" }),
    order(2, 2, { status: "confirmed" }),
    order(3, 20, { status: "delivered" }),
    order(4, 3, { status: "delivered" }),
    order(5, 1, { status: "processing", amountRefundedCents: 100 }),
    order(6, 5, { status: "payment_review" }),
    order(7, 6, { status: "shipped", refunds: refunds(refundFixture(100, "failed")) }),
  ];
  const sources = { engagementFiltered: ORDERS, rangeFiltered: filterOrdersByRange(ORDERS, "7d", NOW) };
  const ids = (orders: Order[]) => orders.map((one) => Number(one.id.slice(-12)));

  it("counts the range for all and every date for the others", () => {
    expect(orderTabCounts(sources)).toEqual({ needsAction: 1, inProgress: 3, completed: 2, refundsDisputes: 4, all: 5 });
  });

  it.each<[OrderTab | null, Record<OrderTab, number>, OrderTab]>([
    [null, { needsAction: 1, inProgress: 0, completed: 0, refundsDisputes: 1, all: 0 }, "needsAction"],
    [null, { needsAction: 0, inProgress: 2, completed: 0, refundsDisputes: 0, all: 2 }, "all"],
    ["completed", { needsAction: 3, inProgress: 0, completed: 0, refundsDisputes: 3, all: 3 }, "completed"],
  ])("shows the chosen tab %s, else what needs action, else all", (chosen, counts, shown) => {
    expect(shownOrderTab(chosen, counts)).toBe(shown);
  });

  it.each<[OrderTab, string, number[]]>([
    ["needsAction", "", [1]],
    ["refundsDisputes", "", [5, 6, 7, 1]],
    ["completed", "", [4, 3]],
    ["all", "", [5, 2, 4, 6, 7]],
    ["all", "#00000000-0000-4000-8000-00000000000", [5, 2, 4, 6, 7]],
    ["all", "#000000000001", []],
    ["needsAction", "#000000000001", [1]],
  ])("lists %s matching %j newest first", (tab, query, expected) => {
    expect(ids(orderListRows(tab, sources, query))).toEqual(expected);
  });
});
