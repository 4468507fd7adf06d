// The stand-in's parent enrollments of an engagement and the collisions of
// students claimed twice, kept per stand-in state so a reset starts them
// afresh. Resolving a collision marks that enrollment and, once no other
// enrollment of the student is pending, drops the collision.
import type { Context, Hono } from "hono";

import { collisionResolutionBodySchema } from "../../apps/photographer/src/features/enrollments/enrollment-record";
import { ENGAGEMENT_ID, PHOTOGRAPHER_ID, SCHOOL_ID } from "./fixtures";

const at = "2026-09-18T16:05:00.000Z";
const AMARA = "5e4d3c2b-1a09-4f8e-9d7c-6b5a49382716";
const LEO = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";
export const ENROLLMENT_IDS = ["6f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0", "7a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5e"] as const;

export type StandinEnrollment = Record<string, unknown> & {
  id: string;
  engagementId: string;
  parentEmail: string;
  parentName: string;
  students: Array<Record<string, unknown> & { studentId: string }>;
  collisionStatus: string;
};

export interface EnrollmentsState {
  enrollments: StandinEnrollment[];
}

const consent = (studentId: string, photoConsent: boolean, signatureName?: string) => ({
  studentId,
  photoConsent,
  directoryInfoOptOut: false,
  ...(signatureName === undefined ? {} : { signatureName, signedAt: at, parentAttestation: true }),
  consentDocumentVersion: "parent-photo-consent-2026-08",
});

/** Two parents who both claim Amara; the second also enrolls Léo without consent. */
export function enrollmentsFixture(): StandinEnrollment[] {
  const base = { _v: 1, photographerId: PHOTOGRAPHER_ID, schoolId: SCHOOL_ID, engagementId: ENGAGEMENT_ID, createdAt: at, updatedAt: at };
  return [
    { ...base, id: ENROLLMENT_IDS[0], parentEmail: "ngozi.okafor@family.example", parentName: "Ngozi Okafor", students: [consent(AMARA, true, "Ngozi Okafor")], collisionStatus: "pending_review" },
    {
      ...base,
      id: ENROLLMENT_IDS[1],
      parentEmail: "chidi.okafor@family.example",
      parentName: "Chidi Okafor",
      students: [consent(AMARA, true, "Chidi Okafor"), consent(LEO, false)],
      collisionStatus: "pending_review",
    },
  ];
}

const states = new WeakMap<object, EnrollmentsState>();

export function enrollmentsStateOf(owner: object): EnrollmentsState {
  let state = states.get(owner);
  if (state === undefined) {
    state = { enrollments: enrollmentsFixture() };
    states.set(owner, state);
  }
  return state;
}

/** Gives `owner` no enrollments, as a photographer who has just signed up has. */
export function startWithoutEnrollments(owner: object): void {
  states.set(owner, { enrollments: [] });
}

const PENDING = "pending_review";

function collisionsOf(enrollments: StandinEnrollment[]) {
  const byStudent = new Map<string, StandinEnrollment[]>();
  for (const enrollment of enrollments) {
    if (enrollment.collisionStatus !== PENDING) continue;
    for (const student of enrollment.students) byStudent.set(student.studentId, [...(byStudent.get(student.studentId) ?? []), enrollment]);
  }
  return [...byStudent.entries()]
    .filter(([, claims]) => claims.length >= 2)
    .map(([studentId, claims]) => ({
      studentId,
      ...(studentId === AMARA ? { studentFirstName: "Amara", studentLastName: "Okafor", classroom: "Room 12" } : {}),
      enrollments: claims.map((claim) => {
        const signed = claim.students.find((s) => s.studentId === studentId);
        return {
          enrollmentId: claim.id,
          parentEmail: claim.parentEmail,
          parentName: claim.parentName,
          ...(signed?.signatureName === undefined ? {} : { signatureName: signed.signatureName, signedAt: signed.signedAt }),
          collisionStatus: claim.collisionStatus,
          createdAt: claim.createdAt,
        };
      }),
    }));
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyContext = Context<any>;
const notFound = (c: AnyContext, what: string) => c.json({ error: { code: "NOT_FOUND", message: `${what} not found` } }, 404);

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerEnrollmentRoutes(app: Hono<any>, owner: () => object & { engagements?: Array<{ id: string }> }): void {
  const state = () => enrollmentsStateOf(owner());
  const knownEngagement = (id: string) => owner().engagements?.some((row) => row.id === id) ?? false;

  app.get("/api/photographer/engagements/:engagementId/enrollments", (c) => {
    const id = c.req.param("engagementId");
    if (!knownEngagement(id)) return notFound(c, "Engagement");
    return c.json({ data: state().enrollments.filter((row) => row.engagementId === id) });
  });

  app.get("/api/photographer/engagements/:engagementId/conflicts", (c) => {
    const id = c.req.param("engagementId");
    if (!knownEngagement(id)) return notFound(c, "Engagement");
    return c.json({ data: collisionsOf(state().enrollments.filter((row) => row.engagementId === id)) });
  });

  app.post("/api/photographer/enrollments/:enrollmentId/resolve-conflict", (c: AnyContext) => {
    const parsed = collisionResolutionBodySchema.safeParse(c.get("body"));
    if (!parsed.success) return c.json({ error: { code: "VALIDATION_ERROR", message: "Request body is invalid" } }, 400);
    const enrollment = state().enrollments.find((row) => row.id === c.req.param("enrollmentId"));
    if (enrollment === undefined) return notFound(c, "Enrollment");
    if (enrollment.collisionStatus !== PENDING) return c.json({ error: { code: "CONFLICT", message: "Collision already resolved" } }, 409);
    const now = new Date().toISOString();
    enrollment.collisionStatus = parsed.data.resolution === "keep_both" ? "resolved_keep_both" : "resolved_canceled";
    enrollment.collisionResolvedAt = now;
    enrollment.collisionResolvedBy = PHOTOGRAPHER_ID;
    enrollment.updatedAt = now;
    return c.json({
      data: { enrollmentId: enrollment.id, collisionStatus: enrollment.collisionStatus, collisionResolvedAt: now, collisionResolvedBy: PHOTOGRAPHER_ID },
    });
  });
}
