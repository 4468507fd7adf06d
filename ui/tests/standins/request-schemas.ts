// What the service accepts, written from the service's side: strict, so a
// body carrying a field the service does not know is refused, as it would
// be in production.
import { z } from "zod";

const dateTime = z.iso.datetime({ offset: true });

export const SHIPPED_CONTEXT_KEYS = [
  "route", "component", "action", "httpStatus", "httpMethod", "errorName", "errorCode", "errorMessage",
  "retryCount", "durationMs", "engagementId", "galleryId", "orderId", "photographerId", "schoolId",
  "requestId", "buildId", "locale", "online", "viewport",
] as const;

const contextValue = z.union([z.string().max(500), z.number(), z.boolean(), z.null()]);

const shippedContext = z.strictObject(
  Object.fromEntries(
    SHIPPED_CONTEXT_KEYS.map((key) => [
      key,
      (key === "errorMessage" ? z.union([z.string().max(200), z.null()]) : contextValue).optional(),
    ]),
  ) as Record<(typeof SHIPPED_CONTEXT_KEYS)[number], z.ZodOptional<typeof contextValue>>,
);

export const shippedRecordBody = z.strictObject({
  level: z.enum(["warn", "error", "fatal"]),
  tag: z.string().min(1).max(64),
  message: z.string().min(1).max(2000),
  stack: z.string().max(8000).optional(),
  context: shippedContext.extend({ repeatCount: z.number().int().min(2).optional() }).optional(),
  occurredAt: dateTime,
});

export const clientLogBatchBody = z.strictObject({
  source: z.enum([
    "admin-web", "parent-web", "school-admin-web", "photographer-web", "photographer-desktop", "photographer-mobile",
  ]),
  appVersion: z.string().min(1).max(32),
  platform: z.enum(["web", "macos", "windows", "linux", "ios", "android", "unknown"]),
  photographerId: z.uuid().optional(),
  sessionId: z.string().min(1).max(128),
  clientTimestamp: dateTime,
  records: z.array(shippedRecordBody).min(1).max(50),
  droppedCount: z.number().int().min(0).max(1_000_000),
});

export type ClientLogBatch = z.infer<typeof clientLogBatchBody>;

export const preferencesPatchBody = z
  .strictObject({
    shareImprovementLogs: z.boolean().optional(),
    commercialMarketingOptIn: z.boolean().optional(),
  })
  .refine((body) => Object.keys(body).length > 0, { message: "Nothing to change" });
