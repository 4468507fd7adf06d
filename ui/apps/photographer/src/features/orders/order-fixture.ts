// A small valid order for the tests of this folder: a paid, confirmed order of
// one print, with every money field at zero unless a test sets it.
import type { Dispute, Order } from "./order-record";
import type { Refund } from "./refund-record";

export const ORDER_ID = "3f2a9c1e-5b7d-4e8f-9a0b-1c2d3e4f5a6b";
export const ENGAGEMENT_ID = "7d1e2f3a-4b5c-4d6e-8f70-8192a3b4c5d6";

export function orderFixture(over: Partial<Order> = {}): Order {
  return {
    _v: 1,
    id: ORDER_ID,
    engagementId: ENGAGEMENT_ID,
    parentEmail: "parent@example.org",
    status: "confirmed",
    items: [
      {
        id: "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
        photoId: "1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e",
        studentId: "2c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f",
        productType: "print_8x10",
        labCatalogItemId: "whcc-8x10",
        quantity: 1,
        unitPriceCents: 0,
        totalPriceCents: 0,
      },
    ],
    fulfillmentMethod: "dropshipping",
    subtotalCents: 0,
    shippingCents: 0,
    taxCents: 0,
    totalCents: 0,
    taxableCents: 0,
    digitalDownloadCents: 0,
    taxJurisdictionState: "TX",
    taxCollectionStatus: "collected",
    orderTermsVersion: "order-terms-2026-01",
    createdAt: "2026-05-01T10:00:00Z",
    updatedAt: "2026-05-01T10:00:00Z",
    ...over,
  };
}

export function refundFixture(amountCents: number, status: Refund["status"], over: Partial<Refund> = {}): Refund {
  return {
    _v: 1,
    refundId: `re_${amountCents}_${status}`,
    amountCents,
    status,
    initiatedBy: "photographer",
    createdAt: "2026-05-02T10:00:00Z",
    updatedAt: "2026-05-02T10:00:00Z",
    ...over,
  };
}

export function disputeFixture(status: string, over: Partial<Dispute> = {}): Dispute {
  return {
    _v: 1,
    disputeId: `dp_${status}`,
    amountCents: 1000,
    status,
    reason: "fraudulent",
    chargeRefundable: true,
    openedAt: "2026-05-03T10:00:00Z",
    fundsWithdrawnCents: 0,
    fundsReinstatedCents: 0,
    feeCents: 0,
    updatedAt: "2026-05-03T10:00:00Z",
    ...over,
  };
}

/** A map keyed by each entry's own id, as the service sends refunds and disputes. */
export function keyed<T>(entries: T[], id: (entry: T) => string): Record<string, T> {
  return Object.fromEntries(entries.map((entry) => [id(entry), entry]));
}
