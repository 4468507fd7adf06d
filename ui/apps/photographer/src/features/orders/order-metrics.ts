// The money one order brings the photographer, shared by the orders screen and
// the engagement page. All amounts are whole cents.
import { apportionByLargestRemainder, prorate } from "./apportion";
import { isLabRetained, orderLabCosts } from "./order-lab";
import type { Order } from "./order-record";

export interface OrderMoneyMetrics {
  order: Order;
  totalCents: number;
  saleCents: number;
  refundedCents: number;
  disputeLostCents: number;
  disputeRecoveryOwedCents: number;
  labPrintCostCents: number | null;
  labShippingCents: number | null;
  schoolDonationCents: number;
  platformFeeCents: number;
  payoutCents: number;
}

export interface OrderTotals {
  salesCents: number;
  payoutCents: number;
  orderCount: number;
}

/** All of a refunded order; else the recorded refunded amount, else the refund synced from the charge. */
export function orderRefundedCents(order: Order): number {
  if (order.status === "refunded") return order.totalCents;
  return order.amountRefundedCents ?? order.refundSync?.chargeAmountRefundedCents ?? 0;
}

export interface FeeParts {
  schoolDonationCents: number;
  platformFeeCents: number;
  taxCents: number;
  /** Null when the lab keeps its money and so takes no part of a refund. */
  labTotalCents: number | null;
}

/** The refunded application fee split over the parts it carried, by largest remainder. */
export function apportionRefundedFee(feeRefundCents: number, parts: FeeParts): FeeParts {
  // A snapshot whose lab cost and tax outweigh the application fee leaves a
  // negative platform fee. As a weight it would push the other parts above the
  // fee refunded, so it weighs nothing: there is no platform fee to give back.
  const weights = [parts.schoolDonationCents, Math.max(0, parts.platformFeeCents), parts.taxCents];
  if (parts.labTotalCents !== null) weights.push(parts.labTotalCents);
  const weightSum = weights.reduce((sum, weight) => sum + weight, 0);
  const [donation = 0, platformFee = 0, tax = 0, lab = 0] =
    feeRefundCents > 0 && weightSum === 0 ? [0, feeRefundCents, 0, 0] : apportionByLargestRemainder(feeRefundCents, weights);
  return {
    schoolDonationCents: donation,
    platformFeeCents: platformFee,
    taxCents: tax,
    labTotalCents: parts.labTotalCents === null ? null : lab,
  };
}

export function orderMoneyMetrics(order: Order): OrderMoneyMetrics {
  const snapshot = order.revenueSplitSnapshot;
  const lab = orderLabCosts(order);
  const applicationFee = snapshot?.applicationFeeCents ?? 0;
  const donation = snapshot?.schoolDonationCents ?? 0;
  const share = snapshot?.photographerShareCents ?? 0;
  // The service's application fee carries the school donation, the sales tax
  // and the lab cost besides the platform's own fee.
  const platformFee = snapshot === undefined ? 0 : applicationFee - donation - order.taxCents - lab.totalCents;

  const total = order.totalCents;
  const refunded = orderRefundedCents(order);
  const refundedOfCharge = Math.min(refunded, total);
  const sync = order.refundSync ?? {
    transferReversedCents: prorate(share, refundedOfCharge, total),
    applicationFeeRefundedCents: prorate(applicationFee, refundedOfCharge, total),
  };

  const feeBack = apportionRefundedFee(sync.applicationFeeRefundedCents, {
    schoolDonationCents: donation,
    platformFeeCents: platformFee,
    taxCents: order.taxCents,
    labTotalCents: isLabRetained(order) ? null : lab.totalCents,
  });

  let disputeLost = 0;
  let recoveryOwed = 0;
  for (const dispute of Object.values(order.disputes ?? {})) {
    if (dispute.status !== "lost") continue;
    disputeLost += dispute.amountCents;
    recoveryOwed += dispute.lossRecovery?.photographerRecoveryOwedCents ?? 0;
  }

  return {
    order,
    totalCents: total,
    saleCents: order.subtotalCents + order.shippingCents,
    refundedCents: refunded,
    disputeLostCents: disputeLost,
    disputeRecoveryOwedCents: recoveryOwed,
    labPrintCostCents: lab.printCents,
    labShippingCents: lab.shippingCents,
    schoolDonationCents: Math.max(0, donation - feeBack.schoolDonationCents),
    platformFeeCents: Math.max(0, platformFee - feeBack.platformFeeCents),
    payoutCents: Math.max(0, share - sync.transferReversedCents - recoveryOwed),
  };
}

/** Sales net of refunds and lost disputes, payouts and the number of orders. */
export function sumOrderMetrics(metrics: readonly OrderMoneyMetrics[]): OrderTotals {
  let salesCents = 0;
  let payoutCents = 0;
  for (const one of metrics) {
    salesCents += one.totalCents - one.refundedCents - one.disputeLostCents;
    payoutCents += one.payoutCents;
  }
  return { salesCents, payoutCents, orderCount: metrics.length };
}
