// The orders the stand-in starts each test with, dated back from the moment
// they are made: one order for each case the orders screen and the refund
// dialog treat apart (a refund owed, holds, disputes, refunds, a removed
// order, lab cost snapshots of both versions, a package, a delivery batch,
// tracking addresses of both kinds).
import { ENGAGEMENT_ID, PHOTOGRAPHER_ID, SCHOOL_ID } from "./fixtures";
import { REMOVED_ENGAGEMENT_ID } from "./workspace-fixtures";

export const AMARA = "5e4d3c2b-1a09-4f8e-9d7c-6b5a49382716";
export const LEO = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
/** A student no roster knows. */
const NOBODY = "3c4d5e6f-7a8b-4c9d-8e0f-1a2b3c4d5e6f";

/** Each order's id; its first eight characters, upper-cased, are the reference shown. */
export const ORDER_IDS = {
  refundOwed: "ae000001-0000-4000-8000-000000000001",
  goldPackage: "b0000002-0000-4000-8000-000000000002",
  shipped: "c0000003-0000-4000-8000-000000000003",
  delivered: "d0000004-0000-4000-8000-000000000004",
  deliveredLongAgo: "d0000005-0000-4000-8000-000000000005",
  refunded: "e0000006-0000-4000-8000-000000000006",
  removed: "f0000007-0000-4000-8000-000000000007",
  openDispute: "a0000008-0000-4000-8000-000000000008",
  lostDispute: "a0000009-0000-4000-8000-000000000009",
  paymentReview: "b000000a-0000-4000-8000-00000000000a",
  labQuoteHold: "c000000b-0000-4000-8000-00000000000b",
  snapshotV1: "d000000c-0000-4000-8000-00000000000c",
  batch: "e000000d-0000-4000-8000-00000000000d",
  partlyRefunded: "f000000e-0000-4000-8000-00000000000e",
} as const;

export const BATCH_ID = "9b8a7c6d-5e4f-4a3b-9c2d-1e0f2a3b4c5d";

const DAY_MS = 86_400_000;

export type StandinOrder = Record<string, unknown> & { id: string; status: string; totalCents: number; refunds?: Record<string, StandinRefund> };
export type StandinRefund = Record<string, unknown> & { refundId: string; amountCents: number; status: string };

let itemCounter = 0;
function itemId(): string {
  itemCounter += 1;
  return `1e000000-0000-4000-8000-${String(itemCounter).padStart(12, "0")}`;
}

function print(studentId: string, unitPriceCents: number, quantity = 1, extra: object = {}) {
  return {
    id: itemId(),
    photoId: "2f000000-0000-4000-8000-000000000001",
    studentId,
    productType: "print_8x10",
    labCatalogItemId: "whcc-8x10",
    quantity,
    unitPriceCents,
    totalPriceCents: unitPriceCents * quantity,
    ...extra,
  };
}

function digital(studentId: string, unitPriceCents: number, extra: object = {}) {
  return {
    id: itemId(),
    photoId: "2f000000-0000-4000-8000-000000000002",
    studentId,
    productType: "digital_download",
    quantity: 1,
    unitPriceCents,
    totalPriceCents: unitPriceCents,
    ...extra,
  };
}

/**
 * A version 2 split of the order's total: the application fee carries the
 * donation, the tax, both lab costs and the platform fee; the rest is the
 * photographer's share.
 */
function snapshot(totalCents: number, taxCents: number, parts: { donation: number; platformFee: number; labPrint: number; labShipping: number }) {
  const applicationFeeCents = parts.donation + taxCents + parts.labPrint + parts.labShipping + parts.platformFee;
  return {
    _v: 2,
    applicationFeeCents,
    schoolDonationCents: parts.donation,
    photographerShareCents: totalCents - applicationFeeCents,
    labPrintCostCents: parts.labPrint,
    labShippingCents: parts.labShipping,
    donationPercentStandard: 5,
  };
}

const ADDRESS = { line1: "12 Birch Lane", line2: "Apt 4", city: "Springfield", state: "IL", postalCode: "62704" };

export function orderFixtures(nowMs: number = Date.now()): StandinOrder[] {
  itemCounter = 0;
  const ago = (days: number, hours = 0) => new Date(nowMs - days * DAY_MS - hours * 3_600_000).toISOString();
  const base = (id: string, days: number, over: Record<string, unknown>): StandinOrder => {
    const subtotalCents = Number(over.subtotalCents ?? 0);
    const shippingCents = Number(over.shippingCents ?? 0);
    const taxCents = Number(over.taxCents ?? 0);
    return {
      _v: 1,
      id,
      engagementId: ENGAGEMENT_ID,
      parentEmail: `parent.${id.slice(0, 8)}@family.example`,
      photographerId: PHOTOGRAPHER_ID,
      schoolId: SCHOOL_ID,
      status: "confirmed",
      items: [print(AMARA, subtotalCents)],
      fulfillmentMethod: "dropshipping",
      subtotalCents,
      shippingCents,
      taxCents,
      totalCents: subtotalCents + shippingCents + taxCents,
      taxableCents: subtotalCents,
      digitalDownloadCents: 0,
      taxJurisdictionState: "IL",
      taxCollectionStatus: "collected",
      paidAt: ago(days),
      shippingAddress: ADDRESS,
      recipientName: "Ngozi Okafor",
      orderTermsVersion: "order-terms-2026-01",
      createdAt: ago(days),
      updatedAt: ago(days),
      ...over,
    };
  };
  const sentToLab = (days: number) => ({ labSubmissionIdempotencyKey: `lab-${days}`, submittedToLabAt: ago(days) });

  return [
    // The lab could not print it; paid, never refunded: a refund is owed, whatever its date.
    base(ORDER_IDS.refundOwed, 45, {
      status: "rejected",
      subtotalCents: 3600,
      shippingCents: 600,
      items: [print(AMARA, 1800, 2)],
      revenueSplitSnapshot: snapshot(4200, 0, { donation: 200, platformFee: 420, labPrint: 900, labShipping: 600 }),
      ...sentToLab(44),
      rejectedAt: ago(43),
      labRejectionReason: "Image resolution too low",
    }),
    // A gold package for two students and a loose download, not yet at the lab.
    base(ORDER_IDS.goldPackage, 2, {
      subtotalCents: 12900 + 500,
      shippingCents: 800,
      items: [
        print(AMARA, 4000, 1, { packageLineId: "3a000000-0000-4000-8000-000000000001", packageTier: "gold", multiChildDiscountCents: 300 }),
        print(LEO, 4000, 1, { packageLineId: "3a000000-0000-4000-8000-000000000001", packageTier: "gold" }),
        digital(LEO, 4900, { packageLineId: "3a000000-0000-4000-8000-000000000001", packageTier: "gold" }),
        digital(AMARA, 500, { goldPerkDiscountCents: 100 }),
      ],
      revenueSplitSnapshot: snapshot(14200, 0, { donation: 700, platformFee: 1000, labPrint: 1200, labShipping: 800 }),
    }),
    // Shipped by the lab: one tracking address on the web, one that is not.
    base(ORDER_IDS.shipped, 5, {
      status: "shipped",
      subtotalCents: 4400,
      shippingCents: 600,
      shippingKind: "tracked",
      revenueSplitSnapshot: snapshot(5000, 0, { donation: 250, platformFee: 350, labPrint: 300, labShipping: 100 }),
      ...sentToLab(4),
      labOrderNumbers: ["WH-10042", "WH-10043"],
      shipments: [
        { carrier: "UPS", trackingNumber: "1Z999AA10123456784", trackingUrl: "https://tracking.example/ups/1Z999AA10123456784" },
        { carrier: "USPS", trackingNumber: "9400111899223856928499", trackingUrl: "javascript:alert(1)" },
      ],
      shippedAt: ago(3),
      estimatedDeliveryAt: new Date(nowMs + 2 * DAY_MS).toISOString(),
    }),
    base(ORDER_IDS.delivered, 20, {
      status: "delivered",
      subtotalCents: 2400,
      shippingCents: 600,
      revenueSplitSnapshot: snapshot(3000, 0, { donation: 120, platformFee: 300, labPrint: 400, labShipping: 600 }),
      ...sentToLab(19),
      carrier: "FedEx",
      trackingNumber: "7712 3456 7890",
      shippedAt: ago(17),
      deliveredAt: ago(15),
    }),
    // Older than every range but "All time"; on another picture day whose roster is not there.
    base(ORDER_IDS.deliveredLongAgo, 120, {
      engagementId: REMOVED_ENGAGEMENT_ID,
      status: "delivered",
      subtotalCents: 1500,
      items: [print(NOBODY, 1500)],
      revenueSplitSnapshot: snapshot(1500, 0, { donation: 75, platformFee: 150, labPrint: 300, labShipping: 0 }),
      ...sentToLab(119),
      deliveredAt: ago(110),
    }),
    base(ORDER_IDS.refunded, 10, {
      status: "refunded",
      subtotalCents: 2000,
      revenueSplitSnapshot: snapshot(2000, 0, { donation: 100, platformFee: 200, labPrint: 300, labShipping: 200 }),
      refundedAt: ago(9),
      refunds: {
        re_full_1: {
          _v: 1,
          refundId: "re_full_1",
          amountCents: 2000,
          status: "succeeded",
          reason: "requested_by_customer",
          initiatedBy: "photographer",
          createdAt: ago(9),
          updatedAt: ago(9),
        },
      },
      refundSync: { transferReversedCents: 1200, applicationFeeRefundedCents: 800, chargeAmountRefundedCents: 2000, syncedAt: ago(9) },
    }),
    // The parent's personal data erased under data retention.
    (() => {
      const { parentEmail: _email, shippingAddress: _address, recipientName: _name, ...rest } = base(ORDER_IDS.removed, 15, {
        status: "delivered",
        subtotalCents: 1800,
        revenueSplitSnapshot: snapshot(1800, 0, { donation: 90, platformFee: 180, labPrint: 300, labShipping: 200 }),
        ...sentToLab(14),
        deliveredAt: ago(12),
      });
      return { ...rest, tombstonedAt: ago(1) };
    })(),
    // An open dispute on a charge that can no longer be refunded: fulfilment held.
    base(ORDER_IDS.openDispute, 3, {
      status: "processing",
      subtotalCents: 2600,
      shippingCents: 400,
      revenueSplitSnapshot: snapshot(3000, 0, { donation: 130, platformFee: 260, labPrint: 400, labShipping: 400 }),
      ...sentToLab(2),
      disputes: {
        dp_open: {
          _v: 1,
          disputeId: "dp_open",
          amountCents: 3000,
          status: "needs_response",
          reason: "fraudulent",
          chargeRefundable: false,
          openedAt: ago(1),
          evidenceDueBy: new Date(nowMs + 7 * DAY_MS).toISOString(),
          fundsWithdrawnCents: 3000,
          fundsReinstatedCents: 0,
          feeCents: 1500,
          updatedAt: ago(1),
        },
      },
      disputeHold: { disputeId: "dp_open", heldAt: ago(1) },
    }),
    // A dispute lost: part of the share is recovered, part still owed.
    base(ORDER_IDS.lostDispute, 40, {
      status: "delivered",
      subtotalCents: 4000,
      revenueSplitSnapshot: snapshot(4000, 0, { donation: 200, platformFee: 400, labPrint: 600, labShipping: 300 }),
      ...sentToLab(39),
      deliveredAt: ago(35),
      disputes: {
        dp_lost: {
          _v: 1,
          disputeId: "dp_lost",
          amountCents: 4000,
          status: "lost",
          reason: "product_not_received",
          chargeRefundable: false,
          openedAt: ago(30),
          closedAt: ago(20),
          fundsWithdrawnCents: 4000,
          fundsReinstatedCents: 0,
          feeCents: 1500,
          updatedAt: ago(20),
          lossRecovery: { photographerRecoveryOwedCents: 2500, unrecoverableCents: 0, recordedAt: ago(20) },
        },
      },
      disputeRecoveries: {
        dp_lost: { disputeId: "dp_lost", transferReversalId: "trr_1", amountCents: 2500, recoveredAt: ago(19) },
      },
      disputeHold: { disputeId: "dp_lost", heldAt: ago(30) },
    }),
    base(ORDER_IDS.paymentReview, 1, {
      status: "payment_review",
      subtotalCents: 1200,
      paymentReview: { reason: "amount_mismatch", heldAt: ago(1), chargedAmountCents: 1100, paymentIntentId: "pi_review" },
    }),
    base(ORDER_IDS.labQuoteHold, 4, {
      subtotalCents: 2200,
      shippingCents: 500,
      revenueSplitSnapshot: snapshot(2700, 0, { donation: 110, platformFee: 220, labPrint: 500, labShipping: 500 }),
      labQuoteHold: {
        _v: 1,
        reason: "quote_above_charge",
        heldAt: ago(3),
        chargedLabPrintCents: 500,
        chargedLabShippingCents: 500,
        quotedProductsCents: 700,
        quotedShippingCents: 600,
        quotedTaxCents: 0,
        thresholdCents: 100,
        idempotencyKey: "quote-1",
      },
    }),
    // Priced before lab costs were recorded: the older split without them.
    base(ORDER_IDS.snapshotV1, 25, {
      engagementId: REMOVED_ENGAGEMENT_ID,
      status: "delivered",
      subtotalCents: 2500,
      shippingKind: "untracked",
      items: [print(NOBODY, 2500)],
      revenueSplitSnapshot: {
        applicationFeeCents: 600,
        schoolDonationCents: 125,
        photographerShareCents: 1900,
        donationPercentStandard: 5,
      },
      ...sentToLab(24),
      deliveredAt: ago(20),
    }),
    // Delivered to the school in a batch whose shipping is partly recovered, the rest owed.
    base(ORDER_IDS.batch, 6, {
      status: "processing",
      fulfillmentMethod: "delivery",
      deliveryFulfillment: "batch",
      subtotalCents: 3000,
      revenueSplitSnapshot: snapshot(3000, 0, { donation: 150, platformFee: 300, labPrint: 500, labShipping: 0 }),
      deliveryBatch: { batchId: BATCH_ID, joinedAt: ago(5) },
      deliveryShipping: { allocatedCents: 900, recoveredCents: 300, returnedCents: 0, status: "owed" },
      ...sentToLab(5),
    }),
    // Refunded in part by the photographer, with a second refund still processing.
    base(ORDER_IDS.partlyRefunded, 8, {
      status: "delivered",
      subtotalCents: 5000,
      revenueSplitSnapshot: snapshot(5000, 0, { donation: 250, platformFee: 500, labPrint: 600, labShipping: 400 }),
      ...sentToLab(7),
      deliveredAt: ago(4),
      amountRefundedCents: 1000,
      refunds: {
        re_part_1: {
          _v: 1,
          refundId: "re_part_1",
          amountCents: 1000,
          status: "succeeded",
          reason: "damaged_or_defective",
          note: "Corner bent in the mail.\nParent sent a photo.",
          initiatedBy: "photographer",
          createdAt: ago(3),
          updatedAt: ago(3),
        },
        re_part_2: {
          _v: 1,
          refundId: "re_part_2",
          amountCents: 500,
          status: "pending",
          reason: "other",
          initiatedBy: "operator",
          createdAt: ago(1),
          updatedAt: ago(1),
        },
      },
      refundSync: {
        transferReversedCents: 650,
        applicationFeeRefundedCents: 350,
        chargeAmountRefundedCents: 1000,
        syncedAt: ago(1),
        mismatch: { expectedTransferReversedCents: 630, expectedApplicationFeeRefundedCents: 370, detectedAt: ago(1) },
      },
    }),
  ];
}
