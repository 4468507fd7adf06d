// Parents' enrollments of an engagement, the collisions the service flags
// when two parents claim one student, and the answer to resolving one, as
// the interface accepts them from the service.
import { dateTimeText } from "@lumenfold/api-client";
import { z } from "zod";

/** The consent text parents sign in this release; any other version is refused. */
export const CONSENT_DOCUMENT_VERSION = "parent-photo-consent-2026-08";

export const COLLISION_STATUSES = ["none", "pending_review", "resolved_keep_both", "resolved_canceled"] as const;
export type CollisionStatus = (typeof COLLISION_STATUSES)[number];

export const COLLISION_RESOLUTIONS = ["keep_both", "cancel"] as const;
export type CollisionResolution = (typeof COLLISION_RESOLUTIONS)[number];

const nonEmpty = z.string().min(1);

export const studentConsentSchema = z.object({
  studentId: z.uuid(),
  photoConsent: z.boolean(),
  directoryInfoOptOut: z.boolean().default(false),
  signatureName: nonEmpty.optional(),
  signedAt: dateTimeText.optional(),
  parentAttestation: z.boolean().optional(),
  consentDocumentVersion: z.literal(CONSENT_DOCUMENT_VERSION).optional(),
  esignDisclosureAcceptedAt: dateTimeText.optional(),
});

export const enrollmentSchema = z.object({
  _v: z.number().default(1),
  id: z.uuid(),
  photographerId: z.uuid(),
  schoolId: z.uuid(),
  engagementId: z.uuid(),
  parentEmail: z.email(),
  parentName: nonEmpty,
  students: z.array(studentConsentSchema).min(1),
  collisionStatus: z.enum(COLLISION_STATUSES),
  collisionResolvedAt: dateTimeText.optional(),
  collisionResolvedBy: z.string().optional(),
  undeliverableEmail: z
    .object({
      type: z.enum(["bounce", "complaint"]),
      at: dateTimeText,
      reason: z.string().optional(),
    })
    .optional(),
  createdAt: dateTimeText,
  updatedAt: dateTimeText,
});

export const collisionEnrollmentSchema = z.object({
  enrollmentId: z.uuid(),
  parentEmail: z.email(),
  parentName: nonEmpty,
  signatureName: z.string().optional(),
  signedAt: dateTimeText.optional(),
  collisionStatus: z.enum(COLLISION_STATUSES),
  createdAt: dateTimeText,
});

/** One student claimed by two or more enrollments. */
export const enrollmentCollisionSchema = z.object({
  studentId: z.uuid(),
  studentFirstName: nonEmpty.optional(),
  studentLastName: nonEmpty.optional(),
  classroom: z.string().optional(),
  enrollments: z.array(collisionEnrollmentSchema).min(2),
});

export const collisionResolutionBodySchema = z.strictObject({ resolution: z.enum(COLLISION_RESOLUTIONS) });

export const collisionResolutionAnswerSchema = z.object({
  enrollmentId: z.uuid(),
  collisionStatus: z.enum(COLLISION_STATUSES),
  collisionResolvedAt: dateTimeText,
  collisionResolvedBy: z.string(),
});

export const enrollmentListResponseSchema = z.object({ data: z.array(enrollmentSchema) });
export const collisionListResponseSchema = z.object({ data: z.array(enrollmentCollisionSchema) });
export const collisionResolutionResponseSchema = z.object({ data: collisionResolutionAnswerSchema });

export type StudentConsent = z.output<typeof studentConsentSchema>;
export type Enrollment = z.output<typeof enrollmentSchema>;
export type EnrollmentCollision = z.output<typeof enrollmentCollisionSchema>;
export type CollisionResolutionAnswer = z.output<typeof collisionResolutionAnswerSchema>;
