// The body of a refund request, as the interface sends it and the service
// accepts it: strict, so a field the service does not know is refused.
import { dataEnvelope } from "@lumenfold/api-client";
import { z } from "zod";

import { REFUND_REASONS, refundSchema, type RefundReason } from "./refund-record";

export const NOTE_MAX_LENGTH = 500;

const shared = {
  refundRequestId: z.uuid(),
  reason: z.enum(REFUND_REASONS),
  note: z.string().trim().min(1).max(NOTE_MAX_LENGTH).optional(),
};

export const refundRequestSchema = z.discriminatedUnion("type", [
  z.strictObject({ type: z.literal("full"), ...shared }),
  z.strictObject({ type: z.literal("partial"), ...shared, amountCents: z.number().int().positive() }),
]);

export type RefundRequest = z.input<typeof refundRequestSchema>;
export type RefundType = RefundRequest["type"];

export const refundResponseSchema = dataEnvelope(z.object({ refund: refundSchema }));

export interface RefundRequestFields {
  type: RefundType;
  refundRequestId: string;
  reason: RefundReason;
  /** The note as typed; sent trimmed, and only when something is left. */
  note: string;
  /** The amount of a partial refund. */
  amountCents: number;
}

export function refundRequestBody(fields: RefundRequestFields): RefundRequest {
  const note = fields.note.trim();
  const shared = { refundRequestId: fields.refundRequestId, reason: fields.reason, ...(note === "" ? {} : { note }) };
  return fields.type === "full" ? { type: "full", ...shared } : { type: "partial", ...shared, amountCents: fields.amountCents };
}
