// What an order allows and what the photographer is told about it.
import type { OrderMoneyMetrics } from "./order-metrics";
import { isOrderRemoved, type Dispute, type Order, type OrderStatus } from "./order-record";

const CLOSED_DISPUTE_STATUSES: ReadonlySet<string> = new Set(["warning_closed", "won", "lost", "prevented"]);
const SETTLED_REFUND_FAILURES: ReadonlySet<string> = new Set(["failed", "canceled"]);
const PENDING_REFUND_STATUSES: ReadonlySet<string> = new Set(["pending", "requires_action"]);
const REFUNDABLE_STATUSES: ReadonlySet<OrderStatus> = new Set(["confirmed", "processing", "shipped", "delivered", "rejected"]);

export function isDisputeOpen(dispute: Pick<Dispute, "status">): boolean {
  return !CLOSED_DISPUTE_STATUSES.has(dispute.status);
}

function disputesOf(order: Pick<Order, "disputes">): Dispute[] {
  return Object.values(order.disputes ?? {});
}

/** The total less every refund that has not failed or been canceled. */
export function refundableRemainingCents(order: Pick<Order, "totalCents" | "refunds">): number {
  let taken = 0;
  for (const refund of Object.values(order.refunds ?? {})) {
    if (!SETTLED_REFUND_FAILURES.has(refund.status)) taken += refund.amountCents;
  }
  return Math.max(0, order.totalCents - taken);
}

/** A lost dispute, or an open one whose charge can no longer be refunded, rules out refunds. */
export function disputeBlocksRefunds(order: Pick<Order, "disputes">): boolean {
  return disputesOf(order).some((dispute) => dispute.status === "lost" || (isDisputeOpen(dispute) && !dispute.chargeRefundable));
}

export function isRefundable(order: Order): boolean {
  return (
    REFUNDABLE_STATUSES.has(order.status) &&
    refundableRemainingCents(order) > 0 &&
    !isOrderRemoved(order) &&
    !disputeBlocksRefunds(order)
  );
}

/** The lab could not print a paid order and no refund is on its way yet. */
export function isRefundOwed(order: Order): boolean {
  return order.status === "rejected" && isRefundable(order) && order.refundInFlight === undefined;
}

export type OrderHold = "dispute" | "paymentReview" | "labPriceCheck";

export function orderHold(order: Order): OrderHold | null {
  if (disputesOf(order).some(isDisputeOpen)) return "dispute";
  if (order.status === "payment_review") return "paymentReview";
  if (order.labQuoteHold !== undefined && order.labQuoteHold.release === undefined && order.status === "confirmed") return "labPriceCheck";
  return null;
}

export type StatusLineTone = "warning" | "info" | "neutral";

export interface StatusLine {
  key: string;
  tone: StatusLineTone;
  /** The amount the text names, in cents. */
  amountCents?: number;
}

function pendingRefundCents(order: Order): number {
  let pending = 0;
  for (const refund of Object.values(order.refunds ?? {})) {
    if (PENDING_REFUND_STATUSES.has(refund.status)) pending += refund.amountCents;
  }
  return pending;
}

/** The caption under an order's status chip: the first that applies, or none. */
export function orderStatusLine(metrics: OrderMoneyMetrics): StatusLine | null {
  const { order } = metrics;
  if (isRefundOwed(order)) return { key: "orders.line.refundOwed", tone: "warning" };
  const hold = orderHold(order);
  if (hold !== null) return { key: `orders.line.onHold.${hold}`, tone: "info" };
  if (disputesOf(order).some((dispute) => dispute.status === "lost")) {
    return { key: "orders.line.disputeLost", tone: "neutral", amountCents: metrics.disputeRecoveryOwedCents };
  }
  const pending = pendingRefundCents(order);
  if (pending > 0) return { key: "orders.line.refundPending", tone: "neutral", amountCents: pending };
  if (order.status !== "refunded" && metrics.refundedCents > 0) {
    return { key: "orders.line.partiallyRefunded", tone: "neutral", amountCents: metrics.refundedCents };
  }
  return null;
}

/** The short order number shown after "#". */
export function orderReference(orderId: string): string {
  return orderId.slice(0, 8).toUpperCase();
}

/** Trimmed, without one leading "#", lower-case. */
export function normalizeOrderQuery(query: string): string {
  const trimmed = query.trim();
  return (trimmed.startsWith("#") ? trimmed.slice(1) : trimmed).toLowerCase();
}

/** Matches on the order id, or on the parent's e-mail while the order still has one. */
export function matchesOrderSearch(order: Pick<Order, "id" | "parentEmail" | "tombstonedAt">, query: string): boolean {
  const needle = normalizeOrderQuery(query);
  if (needle === "") return true;
  if (order.id.toLowerCase().includes(needle)) return true;
  return !isOrderRemoved(order) && (order.parentEmail ?? "").toLowerCase().includes(needle);
}
