// The engagement as the interface accepts it from the service.
import { isValidTimeZone } from "@lumenfold/workspace-ui";
import { z } from "zod";

/** The service's times: RFC 3339 in UTC, ending in "Z". */
const utcTime = z.iso.datetime();

export const ENGAGEMENT_STATUSES = ["roster_pending", "enrollment_open", "photo_day", "processing", "delivering", "complete"] as const;
export type EngagementStatus = (typeof ENGAGEMENT_STATUSES)[number];

export const dateRangeSchema = z
  .object({
    id: z.uuid(),
    start: utcTime,
    end: utcTime,
    timezone: z.string().refine(isValidTimeZone, { message: "invalid_iana_timezone" }),
  })
  .superRefine((range, context) => {
    if (Date.parse(range.end) <= Date.parse(range.start)) {
      context.addIssue({ code: "custom", path: ["end"], message: "end_must_be_after_start" });
    }
  });

export const schoolDateConfirmationSchema = z.discriminatedUnion("status", [
  z.object({ status: z.literal("proposed"), updatedAt: utcTime }),
  z.object({ status: z.literal("confirmed"), updatedAt: utcTime }),
  z.object({ status: z.literal("changes_requested"), updatedAt: utcTime, note: z.string().trim().min(1).max(500) }),
]);

export const engagementSchema = z.object({
  _v: z.number().default(1),
  id: z.uuid(),
  photographerId: z.uuid(),
  schoolId: z.uuid(),
  pictureDayDates: z.array(dateRangeSchema).min(1),
  makeupDates: z.array(dateRangeSchema).optional(),
  schoolDateConfirmations: z.record(z.string(), schoolDateConfirmationSchema),
  status: z.enum(ENGAGEMENT_STATUSES),
  enrollmentCode: z.uuid(),
  fulfillmentMethod: z.enum(["delivery", "dropshipping"]).default("dropshipping"),
  orderWindowDays: z.number().int().min(7).optional(),
  confirmedAt: utcTime.optional(),
  rosterUploadedAt: utcTime.optional(),
  photoDayStartedAt: utcTime.optional(),
  processingStartedAt: utcTime.optional(),
  galleriesApprovedAt: utcTime.optional(),
  orderCloseAt: utcTime.optional(),
  completedAt: utcTime.optional(),
  dpaIdAtCreation: z.uuid(),
  deletedAt: utcTime.optional(),
  createdAt: utcTime,
  updatedAt: utcTime,
  enrollmentCount: z.number().int().min(0).optional(),
});

const count = z.number().int().min(0);

export const shootDayRollupSchema = z.object({
  status: z.enum(["pending", "importing", "complete", "errored"]),
  photoCount: count,
  calibratedCameraCount: count,
  registeredCameraCount: count,
  camerasWithPhotosCount: count,
  failedCount: count,
});

export const engagementListResponseSchema = z.object({ data: z.array(engagementSchema) });
export const engagementDetailResponseSchema = z.object({
  data: engagementSchema,
  shootDayRollups: z.record(z.string(), shootDayRollupSchema),
});

export type DateRange = z.output<typeof dateRangeSchema>;
export type Engagement = z.output<typeof engagementSchema>;
export type ShootDayRollup = z.output<typeof shootDayRollupSchema>;
export type EngagementDetail = z.output<typeof engagementDetailResponseSchema>;
