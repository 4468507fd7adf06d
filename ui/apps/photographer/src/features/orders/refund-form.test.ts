import { ApiError } from "@lumenfold/api-client";
import { describe, expect, it } from "vitest";

import { keyed, orderFixture, refundFixture } from "./order-fixture";
import type { Order } from "./order-record";
import {
  canSubmitRefund,
  identityAfterFailure,
  identityForSubmit,
  isRefundRejection,
  refundErrorCode,
  refundErrorKey,
  refundFigures,
  refundSignature,
  type RefundInputs,
  type RequestIdentity,
} from "./refund-form";
import type { Refund } from "./refund-record";

// The worked example: a fee of 1000 carrying 400 of lab cost, on a charge of 5000.
const SNAPSHOT: Order["revenueSplitSnapshot"] = {
  _v: 2,
  applicationFeeCents: 1000,
  schoolDonationCents: 250,
  photographerShareCents: 4000,
  labPrintCostCents: 300,
  labShippingCents: 100,
  donationPercentStandard: 5,
};
const AT_LAB = { labSubmissionIdempotencyKey: "lab-1" };
const refunds = (...entries: Refund[]) => keyed(entries, (refund) => refund.refundId);
const order = (over: Partial<Order> = {}) => orderFixture({ totalCents: 5000, revenueSplitSnapshot: SNAPSHOT, ...over });
const FULL: RefundInputs = { type: "full", amountText: "" };
const partial = (amountText: string): RefundInputs => ({ type: "partial", amountText });

describe("what a refund takes from the balance", () => {
  it.each<[string, Partial<Order>, RefundInputs, number, number]>([
    ["a full refund once the lab has the order", AT_LAB, FULL, 600, 4400],
    ["a full refund before the lab has it", {}, FULL, 1000, 4000],
    ["a full refund of an order the lab rejected", { ...AT_LAB, rejectedAt: "2026-05-03T10:00:00Z" }, FULL, 1000, 4000],
    ["half of it at the lab", AT_LAB, partial("25.00"), 300, 2200],
    ["the rest after half was refunded", { ...AT_LAB, refunds: refunds(refundFixture(2500, "succeeded")), refundSync: sync(300) }, FULL, 300, 2200],
    ["a refund after one that failed", { ...AT_LAB, refunds: refunds(refundFixture(2500, "failed")) }, FULL, 600, 4400],
    ["one cent: the fee's share rounds half up", { revenueSplitSnapshot: { ...SNAPSHOT, applicationFeeCents: 1 } }, partial("25.00"), 1, 2499],
    ["a lab cost above the fee", { ...AT_LAB, revenueSplitSnapshot: { ...SNAPSHOT, labPrintCostCents: 900, labShippingCents: 300 } }, FULL, 0, 5000],
    ["a charge of nothing", { totalCents: 0 }, FULL, 0, 0],
  ])("%s", (_name, over, inputs, fee, taken) => {
    const figures = refundFigures(order(over), inputs);
    expect([figures.feeReturnedCents, figures.takenFromBalanceCents]).toEqual([fee, taken]);
  });

  it.each<[string, Partial<Order>, boolean, boolean]>([
    ["lab costs recorded", {}, false, true],
    ["a snapshot of the first version", { revenueSplitSnapshot: { ...SNAPSHOT, _v: undefined } }, true, false],
    ["a second version without the shipping cost", { revenueSplitSnapshot: { ...SNAPSHOT, labShippingCents: undefined } }, true, false],
    ["no snapshot at all", { revenueSplitSnapshot: undefined }, false, false],
  ])("%s: blocked %s, net cost shown %s", (_name, over, blocked, shown) => {
    const figures = refundFigures(order(over), FULL);
    expect([figures.blocked, figures.showNetCost]).toEqual([blocked, shown]);
  });

  it.each<[Order["status"], Partial<Order>, { shipped: boolean; sentToLab: boolean; labRetained: boolean }]>([
    ["confirmed", {}, { shipped: false, sentToLab: false, labRetained: false }],
    ["processing", { submittedToLabAt: "2026-05-02T10:00:00Z" }, { shipped: false, sentToLab: true, labRetained: true }],
    ["delivered", AT_LAB, { shipped: true, sentToLab: true, labRetained: true }],
    ["rejected", { ...AT_LAB, rejectedAt: "2026-05-03T10:00:00Z" }, { shipped: false, sentToLab: true, labRetained: false }],
  ])("a %s order", (status, over, expected) => {
    expect(refundFigures(order({ status, ...over }), FULL)).toMatchObject({ ...expected, labTotalCents: 400 });
  });
});

describe("the partial amount", () => {
  it.each<[string, boolean, boolean]>([
    ["", false, false],
    ["0", false, true],
    ["0.00", false, true],
    ["50.01", false, true],
    ["12.345", false, true],
    ["12,50", false, true],
    ["0.01", true, false],
    ["50", true, false],
    ["50.00", true, false],
    ["$12.5", true, false],
  ])("%j: valid %s, error shown %s", (text, valid, error) => {
    const figures = refundFigures(order(), partial(text));
    expect([figures.amountValid, figures.showAmountError]).toEqual([valid, error]);
    expect(canSubmitRefund(figures, "partial", false)).toBe(valid);
  });

  it("is what a partial refund sends; a full one sends what is left", () => {
    const left = order({ refunds: refunds(refundFixture(1250, "pending")) });
    expect(refundFigures(left, partial("12.34")).refundAmountCents).toBe(1234);
    expect(refundFigures(left, partial("nonsense")).refundAmountCents).toBe(0);
    expect(refundFigures(left, { type: "full", amountText: "12.34" }).refundAmountCents).toBe(3750);
  });

  it("shows no error for the amount of a full refund", () => {
    expect(refundFigures(order(), { type: "full", amountText: "0" }).showAmountError).toBe(false);
  });
});

describe("submitting", () => {
  it.each<[string, Partial<Order>, RefundInputs, boolean, boolean]>([
    ["a full refund", {}, FULL, false, true],
    ["while a request runs", {}, FULL, true, false],
    ["a blocked order", { revenueSplitSnapshot: { ...SNAPSHOT, _v: undefined } }, FULL, false, false],
    ["nothing left, full", { refunds: refunds(refundFixture(5000, "succeeded")) }, FULL, false, false],
    ["nothing left, partial", { refunds: refunds(refundFixture(5000, "succeeded")) }, partial("1.00"), false, false],
  ])("%s: %s", (_name, over, inputs, submitting, expected) => {
    expect(canSubmitRefund(refundFigures(order(over), inputs), inputs.type, submitting)).toBe(expected);
  });
});

function sync(applicationFeeRefundedCents: number): Order["refundSync"] {
  return { transferReversedCents: 0, applicationFeeRefundedCents, chargeAmountRefundedCents: 2500, syncedAt: "2026-05-04T10:00:00Z" };
}

describe("the request id", () => {
  const rejected = (code: string) => new ApiError("refused", 409, { code });
  type Step = { submit: string } | { fail: unknown };

  /** Runs the steps from a fresh dialog; gives the id each submission is sent under. */
  function sentIds(steps: Step[]): string[] {
    let next = 0;
    let identity: RequestIdentity = { requestId: "id-0", rejectedSignature: null };
    let last = "";
    const ids: string[] = [];
    for (const step of steps) {
      if ("submit" in step) {
        last = step.submit;
        identity = identityForSubmit(identity, last, () => `id-${(next += 1)}`);
        ids.push(identity.requestId);
      } else {
        identity = identityAfterFailure(identity, last, step.fail);
      }
    }
    return ids;
  }

  const A = refundSignature("full", 5000, "requested_by_customer");
  const B = refundSignature("partial", 2500, "requested_by_customer");
  const C = refundSignature("partial", 2500, "other");

  it("joins type, amount and reason", () => {
    expect(A).toBe("full|5000|requested_by_customer");
  });

  it.each<[string, Step[], string[]]>([
    ["the same request sent twice", [{ submit: A }, { submit: A }], ["id-0", "id-0"]],
    ["a changed request after a refusal", [{ submit: A }, { fail: rejected("REFUND_INSUFFICIENT_BALANCE") }, { submit: B }], ["id-0", "id-1"]],
    ["the unchanged request after a refusal", [{ submit: A }, { fail: rejected("REFUND_PROVIDER_ERROR") }, { submit: A }], ["id-0", "id-0"]],
    ["a refund still in progress is no refusal", [{ submit: A }, { fail: rejected("REFUND_IN_PROGRESS") }, { submit: B }], ["id-0", "id-0"]],
    ["a server failure is no refusal", [{ submit: A }, { fail: new ApiError("down", 503) }, { submit: B }], ["id-0", "id-0"]],
    ["a network failure is no refusal", [{ submit: A }, { fail: new TypeError("fetch failed") }, { submit: B }], ["id-0", "id-0"]],
    [
      "the refusal is forgotten once sent again",
      [{ submit: A }, { fail: rejected("REFUND_AMOUNT_EXCEEDS_REFUNDABLE") }, { submit: A }, { fail: new ApiError("down", 500) }, { submit: B }],
      ["id-0", "id-0", "id-0"],
    ],
    [
      "each changed request after each refusal",
      [{ submit: A }, { fail: rejected("X") }, { submit: B }, { fail: rejected("Y") }, { submit: C }, { submit: A }],
      ["id-0", "id-1", "id-2", "id-2"],
    ],
  ])("%s", (_name, steps, ids) => {
    expect(sentIds(steps)).toEqual(ids);
  });
});

describe("failures", () => {
  it.each<[string, unknown, string, boolean, string]>([
    ["a mapped refusal", new ApiError("x", 402, { code: "REFUND_INSUFFICIENT_BALANCE" }), "REFUND_INSUFFICIENT_BALANCE", true, "orders.refund.errors.REFUND_INSUFFICIENT_BALANCE"],
    ["the lab cost refusal", new ApiError("x", 409, { code: "LAB_COST_SNAPSHOT_MISSING" }), "LAB_COST_SNAPSHOT_MISSING", true, "orders.refund.errors.LAB_COST_SNAPSHOT_MISSING"],
    ["another refusal", new ApiError("x", 400, { code: "VALIDATION_ERROR" }), "VALIDATION_ERROR", true, "orders.refund.errors.generic"],
    ["a server failure", new ApiError("x", 502), "HTTP_502", false, "orders.refund.errors.generic"],
    ["a broken answer", new ApiError("x", 201, { code: "RESPONSE_CONTRACT_MISMATCH" }), "RESPONSE_CONTRACT_MISMATCH", false, "orders.refund.errors.generic"],
    ["a network failure", new TypeError("fetch failed"), "UNKNOWN", false, "orders.refund.errors.generic"],
  ])("%s", (_name, error, code, rejection, key) => {
    expect([refundErrorCode(error), isRefundRejection(error), refundErrorKey(refundErrorCode(error))]).toEqual([code, rejection, key]);
  });
});
