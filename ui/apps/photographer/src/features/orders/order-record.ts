// The order as the interface accepts it from the service's order list. Every
// amount is whole US cents; one element that breaks these rules fails the
// whole list as a contract mismatch.
import { dataEnvelope, dateTimeText } from "@lumenfold/api-client";
import { z } from "zod";

import { refundSchema } from "./refund-record";

const cents = z.number().int().min(0);
const positiveCents = z.number().int().positive();
const nonEmpty = z.string().min(1);
const twoLetters = z.string().regex(/^[A-Za-z]{2}$/);

export const ORDER_STATUSES = [
  "pending", "payment_review", "confirmed", "processing", "shipped", "delivered", "cancelled", "rejected", "refunded",
] as const;
export type OrderStatus = (typeof ORDER_STATUSES)[number];

export const STATUS_CHANGE_REASONS = [
  "stripe_payment_succeeded", "payment_review_hold", "operator_release", "stripe_refund", "refund_before_paid",
  "lab_submitted", "lab_rejected", "submit_rejected", "lab_shipped", "lab_delivered", "photographer_marked_delivered",
  "simulated_lab_event",
] as const;

export const STATUS_CHANGE_ACTORS = ["photographer", "school_admin", "parent", "system", "platform_admin"] as const;

export const DISPUTE_STATUSES = [
  "warning_needs_response", "warning_under_review", "warning_closed", "needs_response", "under_review", "won", "lost", "prevented",
] as const;

export const DISPUTE_REASONS = [
  "bank_cannot_process", "check_returned", "credit_not_processed", "customer_initiated", "debit_not_authorized", "duplicate",
  "fraudulent", "general", "incorrect_account_details", "insufficient_funds", "noncompliant", "product_not_received",
  "product_unacceptable", "subscription_canceled", "unrecognized",
] as const;

export const PACKAGE_TIERS = ["bronze", "silver", "gold"] as const;
export type PackageTier = (typeof PACKAGE_TIERS)[number];

const statusChangeSchema = z.object({
  at: dateTimeText,
  toStatus: z.enum(ORDER_STATUSES),
  reasonCode: z.enum(STATUS_CHANGE_REASONS),
  actorType: z.enum(STATUS_CHANGE_ACTORS),
  actorId: nonEmpty.refine((value) => !value.includes("@"), { message: "Must not contain an email address" }),
  sourceEventId: z.string().min(1).max(255).optional(),
});

const unit = z.number().min(0).max(1);

export const orderItemSchema = z
  .object({
    id: z.uuid(),
    photoId: z.uuid(),
    studentId: z.uuid(),
    productId: z.uuid().optional(),
    productType: nonEmpty,
    labCatalogItemId: z.string().optional(),
    quantity: z.number().int().min(1).max(100),
    unitPriceCents: cents,
    totalPriceCents: cents,
    multiChildDiscountCents: positiveCents.optional(),
    goldPerkDiscountCents: positiveCents.optional(),
    labUnitCostCents: cents.optional(),
    crop: z
      .object({ x: unit, y: unit, width: unit, height: unit, orientation: z.enum(["portrait", "landscape"]) })
      .optional(),
    packageLineId: z.uuid().optional(),
    packageTier: z.enum(PACKAGE_TIERS).optional(),
  })
  .refine((item) => (item.packageLineId === undefined) === (item.packageTier === undefined), {
    message: "packageLineId and packageTier must be set together",
    path: ["packageTier"],
  });

export const disputeSchema = z.object({
  _v: z.number().default(1),
  disputeId: z.string(),
  amountCents: positiveCents,
  status: z.string(),
  reason: z.string(),
  chargeRefundable: z.boolean(),
  openedAt: dateTimeText,
  evidenceDueBy: z.string().optional(),
  closedAt: dateTimeText.optional(),
  fundsWithdrawnCents: cents,
  fundsReinstatedCents: cents,
  feeCents: cents,
  updatedAt: dateTimeText,
  lossRecovery: z
    .object({ photographerRecoveryOwedCents: cents, unrecoverableCents: cents, recordedAt: dateTimeText })
    .optional(),
});

export const batchShippingShareSchema = z.object({
  allocatedCents: cents,
  recoveredCents: cents,
  returnedCents: cents,
  status: z.enum(["pending", "recovered", "owed", "return_review", "returned", "waived"]),
  returnReview: z.object({ reason: z.enum(["lab_cancelled", "lab_rejected"]), flaggedAt: dateTimeText }).optional(),
  recoveredAt: dateTimeText.optional(),
});

const revenueSplitSnapshotSchema = z.object({
  _v: z.literal(2).optional(),
  applicationFeeCents: cents,
  schoolDonationCents: cents,
  photographerShareCents: cents,
  labPrintCostCents: cents.optional(),
  labShippingCents: cents.optional(),
  donationPercentStandard: z.number().min(0).max(100),
});

const refundSyncSchema = z.object({
  transferReversedCents: cents,
  applicationFeeRefundedCents: cents,
  chargeAmountRefundedCents: cents,
  syncedAt: dateTimeText,
  mismatch: z
    .object({ expectedTransferReversedCents: cents, expectedApplicationFeeRefundedCents: cents, detectedAt: dateTimeText })
    .optional(),
  failedAfterTerminalAt: dateTimeText.optional(),
});

const labQuoteHoldSchema = z.object({
  _v: z.literal(1),
  reason: z.enum(["quote_above_charge", "quote_above_accepted"]),
  heldAt: dateTimeText,
  chargedLabPrintCents: cents,
  chargedLabShippingCents: cents,
  quotedProductsCents: cents,
  quotedShippingCents: cents,
  quotedTaxCents: cents,
  thresholdCents: cents,
  idempotencyKey: z.string(),
  release: z.object({ releaseId: z.uuid(), releasedAt: dateTimeText, acceptedQuoteTotalCents: cents }).optional(),
});

const shippingAddressSchema = z.object({
  line1: nonEmpty,
  line2: z.string().optional(),
  city: nonEmpty,
  state: twoLetters,
  postalCode: z.string().regex(/^\d{5}(-\d{4})?$/),
});

const orderFields = z.object({
  _v: z.number().default(1),
  id: z.uuid(),
  engagementId: z.uuid(),
  parentEmail: z.email().optional(),
  photographerId: z.uuid().optional(),
  schoolId: z.uuid().optional(),
  status: z.enum(ORDER_STATUSES),
  lastStatusChange: statusChangeSchema.optional(),
  items: z.array(orderItemSchema).min(1),
  fulfillmentMethod: z.enum(["delivery", "dropshipping"]),
  subtotalCents: cents,
  shippingCents: cents,
  taxCents: cents,
  totalCents: cents,
  taxableCents: cents,
  digitalDownloadCents: cents,
  shippingPriority: z.string().min(1).max(64).optional(),
  shippingKind: z.enum(["tracked", "untracked"]).optional(),
  deliveryFulfillment: z.enum(["batch", "individual"]).optional(),
  deliveryBatch: z
    .object({
      batchId: z.uuid(),
      joinedAt: dateTimeText,
      committedAt: dateTimeText.optional(),
      shipping: batchShippingShareSchema.optional(),
    })
    .optional(),
  checkoutLabQuote: z.object({ printCostCents: cents, shippingCents: cents }).optional(),
  taxCalculationId: z.string().nullable().optional(),
  taxJurisdictionState: twoLetters,
  taxCollectionStatus: z.enum(["collected", "not_registered", "no_state_tax"]),
  taxEngine: z.enum(["mock", "stripe", "kintsugi", "numeral", "taxcloud", "zamp"]).optional(),
  taxTransactionId: z.string().optional(),
  taxReversals: z
    .record(z.string(), z.object({ reversalId: z.string(), amountTaxCents: cents, createdAt: dateTimeText }))
    .optional(),
  expiresAt: z.number().int().positive().optional(),
  paymentIntentId: z.string().optional(),
  paidAt: dateTimeText.optional(),
  stripeChargeId: z.string().optional(),
  refundedAt: dateTimeText.optional(),
  refundedBeforePaidAt: dateTimeText.optional(),
  paymentReview: z
    .object({
      reason: z.enum([
        "amount_mismatch", "missing_revenue_split_snapshot", "engagement_not_found", "engagement_incomplete", "enrollment_not_payable",
      ]),
      heldAt: dateTimeText,
      chargedAmountCents: cents,
      paymentIntentId: nonEmpty,
      release: z.object({ releasedAt: dateTimeText }).optional(),
    })
    .optional(),
  revenueSplitSnapshot: revenueSplitSnapshotSchema.optional(),
  labSubmissionStagedAt: dateTimeText.optional(),
  labEntryId: z.string().optional(),
  labCostCents: cents.optional(),
  labShippingCents: cents.optional(),
  labQuotedTaxCents: cents.optional(),
  labConfirmedOrders: z.string().optional(),
  labSubmissionId: z.string().optional(),
  labSubmissionIdempotencyKey: z.string().optional(),
  labSubmittedBodyHash: z.string().optional(),
  labSubmissionBody: z.string().optional(),
  labSubmitAttempt: z.number().int().positive().optional(),
  labWhccConfirmationIds: z.array(z.string()).optional(),
  labOrderNumbers: z.array(z.string()).optional(),
  labConfiguredProducts: z
    .array(
      z.object({
        lineItemIds: z.array(z.string()),
        imageKey: z.string(),
        catalogItemId: z.string(),
        configuredProductId: z.string(),
        quantity: z.number().int().positive(),
        rebuilt: z.boolean().optional(),
      }),
    )
    .optional(),
  labPartialFailure: z.object({ detectedAt: dateTimeText, failedCount: z.string() }).optional(),
  labSubmitConflict: dateTimeText.optional(),
  labCancelledAt: dateTimeText.optional(),
  shipments: z
    .array(
      z.object({
        carrier: z.string().optional(),
        trackingNumber: z.string().optional(),
        trackingUrl: z.string().optional(),
        shipDate: z.string().optional(),
        weight: z.number().optional(),
      }),
    )
    .optional(),
  labStatusRaw: z.string().optional(),
  labStatus: z.string().optional(),
  labRejectionReason: z.string().optional(),
  rejectedAt: dateTimeText.optional(),
  refundStatus: z.enum(["needed", "partial"]).optional(),
  amountRefundedCents: cents.optional(),
  partialRefundedAt: dateTimeText.optional(),
  refunds: z.record(z.string(), refundSchema).optional(),
  fullRefundRequestedAt: dateTimeText.optional(),
  fullRefundRequestId: z.uuid().optional(),
  refundInFlight: z.object({ refundRequestId: z.uuid(), at: dateTimeText }).optional(),
  refundSync: refundSyncSchema.optional(),
  disputes: z.record(z.string(), disputeSchema).optional(),
  disputeRecoveries: z
    .record(
      z.string(),
      z.object({
        disputeId: z.string(),
        transferReversalId: z.string().startsWith("trr_"),
        amountCents: positiveCents,
        recoveredAt: dateTimeText,
      }),
    )
    .optional(),
  disputeSync: z.object({ syncedAt: dateTimeText }).optional(),
  disputeHold: z.object({ disputeId: z.string(), heldAt: dateTimeText }).optional(),
  labQuoteHold: labQuoteHoldSchema.optional(),
  trackingNumber: z.string().optional(),
  carrier: z.string().optional(),
  estimatedDeliveryAt: dateTimeText.optional(),
  submittedToLabAt: dateTimeText.optional(),
  shippedAt: dateTimeText.optional(),
  deliveredAt: dateTimeText.optional(),
  deliveryPresumed: z.boolean().optional(),
  shippingAddress: shippingAddressSchema.optional(),
  recipientName: nonEmpty.optional(),
  commercialPurchaseConsent: z.boolean().nullable().optional(),
  consentCapturedAt: dateTimeText.nullable().optional(),
  orderTermsVersion: z.string().regex(/^order-terms-(draft|\d{4}-\d{2})$/),
  createdAt: dateTimeText,
  updatedAt: dateTimeText,
  tombstonedAt: dateTimeText.optional(),
  deliveryShipping: batchShippingShareSchema.optional(),
});

// Personal data leaves a removed order; what marks it removed is `tombstonedAt`.
const PERSONAL_FIELDS = ["parentEmail", "shippingAddress", "recipientName", "labSubmissionBody"] as const;

export const orderSchema = orderFields.superRefine((order, context) => {
  if (order.tombstonedAt !== undefined) {
    for (const field of PERSONAL_FIELDS) {
      if (order[field] !== undefined) {
        context.addIssue({ code: "custom", path: [field], message: "A removed order carries no personal data" });
      }
    }
  } else if (order.parentEmail === undefined) {
    context.addIssue({ code: "custom", path: ["parentEmail"], message: "A live order needs the parent's email" });
  }
});

export const orderListResponseSchema = dataEnvelope(z.array(orderSchema));

export type Order = z.output<typeof orderSchema>;
export type OrderItem = z.output<typeof orderItemSchema>;
export type Dispute = z.output<typeof disputeSchema>;
export type BatchShippingShare = z.output<typeof batchShippingShareSchema>;

/** A removed order has had the parent's personal data erased. */
export function isOrderRemoved(order: Pick<Order, "tombstonedAt">): boolean {
  return order.tombstonedAt !== undefined;
}
