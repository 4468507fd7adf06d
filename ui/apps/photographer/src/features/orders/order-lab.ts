// What the print lab has cost an order and whether that money is already spent.
import type { Order } from "./order-record";

export interface LabCosts {
  /** Both lab costs, or null when the order's snapshot did not record them. */
  printCents: number | null;
  shippingCents: number | null;
  /** Their sum, or 0 when not recorded. */
  totalCents: number;
}

/** Lab costs count only from a version 2 snapshot that holds both of them. */
export function orderLabCosts(order: Pick<Order, "revenueSplitSnapshot">): LabCosts {
  const snapshot = order.revenueSplitSnapshot;
  const print = snapshot?.labPrintCostCents;
  const shipping = snapshot?.labShippingCents;
  if (snapshot?._v !== 2 || print === undefined || shipping === undefined) {
    return { printCents: null, shippingCents: null, totalCents: 0 };
  }
  return { printCents: print, shippingCents: shipping, totalCents: print + shipping };
}

export function isSentToLab(order: Pick<Order, "labSubmissionIdempotencyKey" | "submittedToLabAt">): boolean {
  return order.labSubmissionIdempotencyKey !== undefined || order.submittedToLabAt !== undefined;
}

/** The lab keeps its money once the order went to it, unless it rejected the order. */
export function isLabRetained(order: Pick<Order, "labSubmissionIdempotencyKey" | "submittedToLabAt" | "rejectedAt">): boolean {
  return isSentToLab(order) && order.rejectedAt === undefined;
}
