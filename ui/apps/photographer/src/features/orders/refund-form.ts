// What the refund dialog works out from the order and its inputs, the rule
// for the request id that makes retries safe, and how a failure is named.
import { AppError } from "@lumenfold/api-client";
import { parseMoneyInput } from "@lumenfold/workspace-ui";

import { prorate } from "./apportion";
import { isLabRetained, isSentToLab, orderLabCosts } from "./order-lab";
import type { Order } from "./order-record";
import { refundableRemainingCents } from "./order-rules";
import type { RefundType } from "./refund-request";

export interface RefundInputs {
  type: RefundType;
  /** The partial amount as typed, in dollars. */
  amountText: string;
}

export interface RefundFigures {
  refundableCents: number;
  shipped: boolean;
  sentToLab: boolean;
  labRetained: boolean;
  /** The snapshot recorded both lab costs. */
  labCostsRecorded: boolean;
  labTotalCents: number;
  /** A snapshot without lab costs: the refund cannot be worked out here. */
  blocked: boolean;
  /** The typed amount is a valid partial refund. */
  amountValid: boolean;
  showAmountError: boolean;
  refundAmountCents: number;
  /** The part of the platform's fee this refund gives back. */
  feeReturnedCents: number;
  takenFromBalanceCents: number;
  showNetCost: boolean;
}

type RefundOrder = Pick<
  Order,
  "status" | "totalCents" | "refunds" | "revenueSplitSnapshot" | "refundSync" | "labSubmissionIdempotencyKey" | "submittedToLabAt" | "rejectedAt"
>;

/** The amount a refund of the type would give back: what is left for a full one, the typed amount (0 if unreadable) for a partial one. */
export function refundAmountCents(inputs: RefundInputs, refundableCents: number): number {
  return inputs.type === "full" ? refundableCents : (parseMoneyInput(inputs.amountText) ?? 0);
}

export function isPartialAmountValid(amountText: string, refundableCents: number): boolean {
  const parsed = parseMoneyInput(amountText);
  return parsed !== null && parsed > 0 && parsed <= refundableCents;
}

/**
 * The platform fee this refund returns. The fee comes back in proportion to
 * all that has been refunded of the charge, less what the lab keeps once it
 * has the order, and less the fee already returned by earlier refunds.
 */
export function feeReturnedCents(order: RefundOrder, refundCents: number): number {
  const charge = Math.max(0, order.totalCents);
  const applicationFee = order.revenueSplitSnapshot?.applicationFeeCents ?? 0;
  const labTotal = orderLabCosts(order).totalCents;
  const feeBase = Math.max(0, isLabRetained(order) ? applicationFee - labTotal : applicationFee);
  const refundedWithThis = order.totalCents - refundableRemainingCents(order) + refundCents;
  const refundedOfCharge = Math.min(charge, Math.max(0, refundedWithThis));
  const cumulativeFee = Math.min(feeBase, prorate(feeBase, refundedOfCharge, charge));
  return Math.max(0, cumulativeFee - (order.refundSync?.applicationFeeRefundedCents ?? 0));
}

export function refundFigures(order: RefundOrder, inputs: RefundInputs): RefundFigures {
  const refundableCents = refundableRemainingCents(order);
  const lab = orderLabCosts(order);
  const labCostsRecorded = lab.printCents !== null;
  const amountValid = isPartialAmountValid(inputs.amountText, refundableCents);
  const refund = refundAmountCents(inputs, refundableCents);
  const fee = feeReturnedCents(order, refund);
  return {
    refundableCents,
    shipped: order.status === "shipped" || order.status === "delivered",
    sentToLab: isSentToLab(order),
    labRetained: isLabRetained(order),
    labCostsRecorded,
    labTotalCents: lab.totalCents,
    blocked: order.revenueSplitSnapshot !== undefined && !labCostsRecorded,
    amountValid,
    showAmountError: inputs.type === "partial" && inputs.amountText !== "" && !amountValid,
    refundAmountCents: refund,
    feeReturnedCents: fee,
    takenFromBalanceCents: refund - fee,
    showNetCost: order.revenueSplitSnapshot !== undefined && labCostsRecorded && refund > 0,
  };
}

/** Nothing is running, the refund can be worked out, something is left, and the amount is one that can be sent. */
export function canSubmitRefund(figures: RefundFigures, type: RefundType, submitting: boolean): boolean {
  return !submitting && !figures.blocked && figures.refundableCents > 0 && (type === "full" || figures.amountValid);
}

// The request id -------------------------------------------------------------

export interface RequestIdentity {
  requestId: string;
  /** The signature of the last request the service refused, if any. */
  rejectedSignature: string | null;
}

/** What makes two requests the same refund: the type, the amount and the reason. */
export function refundSignature(type: RefundType, amountCents: number, reason: string): string {
  return `${type}|${amountCents}|${reason}`;
}

/**
 * The identity to send a request under: a new id only when the service
 * refused an earlier request that differs from this one, so a request sent
 * again unchanged (or after a failure that was not a refusal) keeps its id
 * and the service can recognise it. The refusal is forgotten either way.
 */
export function identityForSubmit(identity: RequestIdentity, signature: string, newId: () => string): RequestIdentity {
  const changed = identity.rejectedSignature !== null && identity.rejectedSignature !== signature;
  return { requestId: changed ? newId() : identity.requestId, rejectedSignature: null };
}

/** A refusal (a client error other than a refund still in progress) remembers the request's signature. */
export function identityAfterFailure(identity: RequestIdentity, signature: string, error: unknown): RequestIdentity {
  if (!isRefundRejection(error) || refundErrorCode(error) === "REFUND_IN_PROGRESS") return identity;
  return { ...identity, rejectedSignature: signature };
}

// Failures -------------------------------------------------------------------

/** The service's code of a failed call, or UNKNOWN for anything else. */
export function refundErrorCode(error: unknown): string {
  return error instanceof AppError ? error.code : "UNKNOWN";
}

/** The service looked at the request and refused it (a status from 400 to 499). */
export function isRefundRejection(error: unknown): boolean {
  return error instanceof AppError && error.statusCode >= 400 && error.statusCode <= 499;
}

const MAPPED_CODES: ReadonlySet<string> = new Set([
  "REFUND_NOT_ALLOWED_FOR_STATUS",
  "REFUND_ALREADY_REFUNDED",
  "REFUND_CHARGE_DISPUTED",
  "REFUND_AMOUNT_EXCEEDS_REFUNDABLE",
  "REFUND_INSUFFICIENT_BALANCE",
  "REFUND_IN_PROGRESS",
  "REFUND_ACCOUNT_MISMATCH",
  "REFUND_PROVIDER_ERROR",
  "LAB_COST_SNAPSHOT_MISSING",
]);

/** The key of the message shown for a failure's code. */
export function refundErrorKey(code: string): string {
  return MAPPED_CODES.has(code) ? `orders.refund.errors.${code}` : "orders.refund.errors.generic";
}
