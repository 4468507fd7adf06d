// A refund of an order as the interface accepts it from the service: an entry
// of the order's refund map, and the answer to a refund request.
import { dateTimeText } from "@lumenfold/api-client";
import { z } from "zod";

export const REFUND_STATUSES = ["pending", "requires_action", "succeeded", "failed", "canceled"] as const;
export type RefundStatus = (typeof REFUND_STATUSES)[number];

export const REFUND_REASONS = ["requested_by_customer", "wrong_item", "damaged_or_defective", "not_received", "duplicate", "other"] as const;
export type RefundReason = (typeof REFUND_REASONS)[number];

export const REFUND_ORIGINS = ["photographer", "operator", "stripe_external"] as const;

export const refundSchema = z.object({
  _v: z.number().default(1),
  refundId: z.string().min(1),
  amountCents: z.number().int().positive(),
  status: z.enum(REFUND_STATUSES),
  reason: z.enum(REFUND_REASONS).optional(),
  note: z.string().trim().max(500).optional(),
  initiatedBy: z.enum(REFUND_ORIGINS),
  initiatedByUserId: z.uuid().optional(),
  refundRequestId: z.uuid().optional(),
  createdAt: dateTimeText,
  updatedAt: dateTimeText,
  failureReason: z.string().max(100).optional(),
  parentNotifiedAt: dateTimeText.optional(),
  photographerNotifiedAt: dateTimeText.optional(),
});

export type Refund = z.output<typeof refundSchema>;
