import { z } from "zod";

/** One problem found in a request or response body. */
export interface ApiIssue {
  path: Array<string | number>;
  code: string;
  message: string;
}

export type ErrorDetails = Record<string, unknown>;

export interface ErrorEnvelope {
  error: { code: string; message: string; issues?: ApiIssue[]; details?: ErrorDetails };
}

/** The interface's base error: a code, a status and the envelope the service would send. */
export class AppError extends Error {
  readonly code: string;
  readonly statusCode: number;
  readonly details?: ErrorDetails;
  readonly issues?: ApiIssue[];

  constructor(message: string, code: string, statusCode: number, details?: ErrorDetails, issues?: ApiIssue[]) {
    super(message);
    this.name = "AppError";
    this.code = code;
    this.statusCode = statusCode;
    if (details !== undefined) this.details = details;
    if (issues !== undefined) this.issues = issues;
  }

  toResponseBody(): ErrorEnvelope {
    const error: ErrorEnvelope["error"] = { code: this.code, message: this.message };
    if (this.issues !== undefined && this.issues.length > 0) error.issues = this.issues;
    if (this.details !== undefined) error.details = this.details;
    return { error };
  }
}

export interface ApiErrorInit {
  code?: string;
  details?: ErrorDetails;
  issues?: ApiIssue[];
  requestId?: string;
}

/** A failed service call: the service's code (or "HTTP_<status>"), the status and the request id. */
export class ApiError extends AppError {
  readonly status: number;
  readonly requestId?: string;

  constructor(message: string, status: number, init: ApiErrorInit = {}) {
    super(message, init.code ?? `HTTP_${status}`, status, init.details, init.issues);
    this.name = "ApiError";
    this.status = status;
    if (init.requestId !== undefined) this.requestId = init.requestId;
  }
}

/** The codes the service sends in its error envelope, and the client's own contract mismatch. */
export const API_ERROR_CODES = [
  "VALIDATION_ERROR", "AUTH_ERROR", "FORBIDDEN", "NOT_FOUND", "METHOD_NOT_ALLOWED", "CONFLICT", "GONE",
  "RATE_LIMITED", "INTERNAL_ERROR", "UNSUPPORTED_REGION", "TAX_PERIOD_ALREADY_FILED", "TAX_FACTS_INCOMPLETE",
  "TAX_REGISTRATION_SYNC_FAILED", "PHOTOGRAPHER_NOT_PAYABLE", "UNDELIVERABLE_SENTINEL_RECIPIENT",
  "ORDER_LIST_TRUNCATED", "ORDERING_CLOSED", "RESPONSE_CONTRACT_MISMATCH", "ENGAGEMENT_SCHEDULE_OVERLAP",
  "DPA_COVERAGE_INSUFFICIENT", "SCHOOL_NO_STAFF", "PICTURE_DAY_IN_PAST", "PICTURE_DAY_RANGE_NOT_ON_ENGAGEMENT",
  "ENGAGEMENT_NOT_ACCEPTING_DATE_RESPONSES", "SHOOT_DAY_HAS_PHOTOS", "SHOOT_DAY_IN_PROGRESS", "FULFILLMENT_LOCKED",
  "STUDENT_HAS_OPEN_ORDERS", "NOTIFICATION_RESEND_COOLDOWN", "INVALID_STATE", "GALLERY_NOT_UPLOADED",
  "STUDENT_NOT_ON_ROSTER", "DIGITAL_DOWNLOAD_EXISTS", "DUPLICATE_DIGITAL_PHOTO", "DIGITAL_PHOTO_COVERED_BY_BUNDLE",
  "INVALID_DIGITAL_QUANTITY", "DUPLICATE_DIGITAL_DOWNLOAD", "INVALID_PACKAGE", "DIGITAL_SET_ALREADY_OWNED",
  "DPA_REFERENCED_BY_ENGAGEMENT", "DPA_ALREADY_SIGNED", "DPA_NOT_PENDING_SIGNATURE", "DPA_SIGN_IN_PROGRESS",
  "DPA_SIGNERS_CHANGED", "SIGNER_NOT_AUTHORIZED", "CONCURRENT_UPDATE", "SIGNING_AUTHORITY_REQUIRED",
  "ENROLLMENT_LINK_EXPIRED", "ENROLLMENT_NOT_OPEN", "ENROLLMENT_ALREADY_EXISTS", "ROSTER_LIMIT_REACHED",
  "PHOTO_WITHDRAWN", "REFUND_NOT_ALLOWED_FOR_STATUS", "REFUND_ALREADY_REFUNDED", "REFUND_CHARGE_DISPUTED",
  "REFUND_AMOUNT_EXCEEDS_REFUNDABLE", "REFUND_INSUFFICIENT_BALANCE", "REFUND_IN_PROGRESS", "REFUND_ACCOUNT_MISMATCH",
  "REFUND_PROVIDER_ERROR", "LAB_COST_SNAPSHOT_MISSING", "DELIVERY_BATCH_MEMBER", "PRICE_BELOW_LAB_COST",
  "CATALOG_ITEM_EXPIRED", "PRODUCT_NOT_IN_CATALOG", "SHIPPING_UNAVAILABLE", "SHIPPING_ADDRESS_INVALID",
  "STUDIO_ADDRESS_MISSING", "SHIPPING_PRICE_CHANGED", "QR_NOT_FOUND", "QR_PAYLOAD_INVALID", "EXIF_MISSING",
  "EXIF_SERIAL_MISSING", "EXIF_TIMESTAMP_MISSING", "IMAGE_DECODE_ERROR", "BODY_TOO_LARGE", "UNAUTHENTICATED",
  "BAD_PATH",
] as const;

/** A code the interface knows; a code outside the list is kept as the service sent it. */
export type ApiErrorCode = (typeof API_ERROR_CODES)[number];

export const RESPONSE_CONTRACT_MISMATCH = "RESPONSE_CONTRACT_MISMATCH" satisfies ApiErrorCode;

const uuid = z.uuid();

/** The shapes of `details` the interface reads, by code. */
export const apiErrorDetailSchemas = {
  ENGAGEMENT_SCHEDULE_OVERLAP: z.object({ conflictingEngagementId: z.string() }),
  INVALID_STATE: z.object({ currentStatus: z.string() }),
  ENROLLMENT_LINK_EXPIRED: z.object({
    status: z.enum(["expired", "consumed"]),
    parentEmail: z.email(),
    enrollmentCode: uuid,
  }),
  ORDERING_CLOSED: z.object({ orderCloseAt: z.iso.datetime({ offset: true }) }),
  PHOTO_WITHDRAWN: z.object({ photoIds: z.array(uuid).min(1) }),
  PRICE_BELOW_LAB_COST: z.object({ minimumPriceCents: z.number(), packageTier: z.string().optional() }),
  INVALID_PACKAGE: z.object({
    reason: z.enum(["slot_unknown", "slot_missing", "slot_duplicate", "photo_resolution_too_low"]),
    slotId: z.string().optional(),
  }),
  TAX_REGISTRATION_SYNC_FAILED: z.object({ reason: z.enum(["permission_denied", "stripe_error"]) }),
} as const;

export type TypedDetailCode = keyof typeof apiErrorDetailSchemas;
export type ApiErrorDetails<C extends TypedDetailCode> = z.infer<(typeof apiErrorDetailSchemas)[C]>;

/** True for an `ApiError`, and when codes are given, one whose code is among them. */
export function isApiError(value: unknown, ...codes: string[]): value is ApiError {
  if (!(value instanceof ApiError)) return false;
  return codes.length === 0 || codes.includes(value.code);
}

/** The typed details of an `ApiError` with `code`, or undefined when absent or of another shape. */
export function apiErrorDetails<C extends TypedDetailCode>(value: unknown, code: C): ApiErrorDetails<C> | undefined {
  if (!isApiError(value, code)) return undefined;
  const parsed = apiErrorDetailSchemas[code].safeParse(value.details);
  return parsed.success ? (parsed.data as ApiErrorDetails<C>) : undefined;
}

/** The request id support can trace, when the value is an `ApiError` that carries one. */
export function apiRequestId(value: unknown): string | undefined {
  return value instanceof ApiError ? value.requestId : undefined;
}

const issueSchema = z.object({
  path: z.array(z.union([z.string(), z.number()])),
  code: z.string(),
  message: z.string(),
});

/** The service's error envelope, as the client reads it. */
export const errorEnvelopeSchema = z.object({
  error: z.object({
    code: z.string().min(1),
    message: z.string().min(1),
    issues: z.array(issueSchema).optional(),
    details: z.record(z.string(), z.unknown()).optional(),
  }),
});
