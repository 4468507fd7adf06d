import { createApiClient } from "@lumenfold/api-client";
import { describe, expect, it } from "vitest";

import { ENGAGEMENT_ID, STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { ENROLLMENT_IDS, enrollmentsFixture, enrollmentsStateOf } from "../../../../../tests/standins/enrollment-routes";
import { createServiceStandin } from "../../../../../tests/standins/service";
import { enrollmentCollisionSchema, enrollmentSchema } from "./enrollment-record";
import { enrollmentKeys, fetchCollisions, fetchEnrollments, resolveCollision } from "./use-local-gallery-photos";

const [first] = enrollmentsFixture();
const claim = (enrollmentId: string) => ({
  enrollmentId,
  parentEmail: "p@family.example",
  parentName: "Parent",
  collisionStatus: "pending_review",
  createdAt: "2026-09-18T16:05:00.000Z",
});
const collision = (enrollments: unknown[]) => ({ studentId: crypto.randomUUID(), enrollments });

describe("enrollment records", () => {
  it("fills the defaults of a bare enrollment", () => {
    const { _v: _version, ...bare } = first!;
    const students = [{ studentId: crypto.randomUUID(), photoConsent: false }];
    expect(enrollmentSchema.parse({ ...bare, students })).toMatchObject({ _v: 1, students: [{ directoryInfoOptOut: false }] });
  });

  it.each<[string, unknown]>([
    ["no students", { ...first, students: [] }],
    ["another consent version", { ...first, students: [{ ...first!.students[0], consentDocumentVersion: "parent-photo-consent-2025-01" }] }],
    ["an empty signature name", { ...first, students: [{ ...first!.students[0], signatureName: "" }] }],
    ["an unknown collision state", { ...first, collisionStatus: "resolved" }],
    ["an undeliverable kind the service never sends", { ...first, undeliverableEmail: { type: "dropped", at: "2026-09-18T16:05:00Z" } }],
    ["a parent address that is no e-mail", { ...first, parentEmail: "not-an-address" }],
  ])("refuses an enrollment with %s", (_name, value) => {
    expect(enrollmentSchema.safeParse(value).success).toBe(false);
  });

  it.each<[string, unknown, boolean]>([
    ["two enrollments", collision([claim(crypto.randomUUID()), claim(crypto.randomUUID())]), true],
    ["a single enrollment", collision([claim(crypto.randomUUID())]), false],
    ["an empty first name", { ...collision([claim(crypto.randomUUID()), claim(crypto.randomUUID())]), studentFirstName: "" }, false],
  ])("takes a collision with %s: %s", (_name, value, valid) => {
    expect(enrollmentCollisionSchema.safeParse(value).success).toBe(valid);
  });

  it("keys enrollments by engagement and collisions under the engagement's detail", () => {
    expect(enrollmentKeys.byEngagement("e")).toEqual(["enrollments", "byEngagement", "e"]);
    expect(enrollmentKeys.conflicts("e")).toEqual(["engagements", "detail", "e", "conflicts"]);
    expect(enrollmentKeys.localPhotos("e")).toEqual(["local-gallery-photos", "e"]);
  });
});

describe("enrollment reads against the stand-in", () => {
  const standin = createServiceStandin();
  const client = createApiClient({ baseUrl: "http://127.0.0.1:9", getToken: async () => STANDIN_TOKEN });
  const withStandin = async <T>(run: () => Promise<T>) => {
    const original = globalThis.fetch;
    globalThis.fetch = standin.fetch;
    try {
      return await run();
    } finally {
      globalThis.fetch = original;
    }
  };

  it("reads enrollments and collisions, and a resolution clears the collision", async () => {
    standin.reset();
    const enrollments = await withStandin(() => fetchEnrollments(client, ENGAGEMENT_ID));
    expect(enrollments.status).toBe(200);
    expect(enrollments.data.map((row) => row.id)).toEqual([...ENROLLMENT_IDS]);
    const collisions = await withStandin(() => fetchCollisions(client, ENGAGEMENT_ID));
    expect(collisions.data).toHaveLength(1);
    expect(collisions.data[0]!.enrollments.map((row) => row.enrollmentId)).toEqual([...ENROLLMENT_IDS]);

    const answer = await withStandin(() => resolveCollision(client, ENROLLMENT_IDS[1], "cancel"));
    expect(answer.data).toMatchObject({ enrollmentId: ENROLLMENT_IDS[1], collisionStatus: "resolved_canceled" });
    expect(standin.requests.at(-1)).toMatchObject({ method: "POST", body: { resolution: "cancel" } });
    expect((await withStandin(() => fetchCollisions(client, ENGAGEMENT_ID))).data).toEqual([]);
  });

  it.each<[string, (rows: Record<string, unknown>[]) => void]>([
    ["an empty students list", (rows) => (rows[0]!.students = [])],
    ["another consent version", (rows) => ((rows[0]!.students as Record<string, unknown>[])[0]!.consentDocumentVersion = "v0")],
  ])("reports %s as a contract mismatch", async (_name, spoil) => {
    standin.reset();
    spoil(enrollmentsStateOf(standin.state).enrollments);
    await expect(withStandin(() => fetchEnrollments(client, ENGAGEMENT_ID))).rejects.toMatchObject({ code: "RESPONSE_CONTRACT_MISMATCH" });
  });

  it("reports a collision with a single enrollment as a contract mismatch", async () => {
    standin.reset();
    standin.fault("GET", `/api/photographer/engagements/${ENGAGEMENT_ID}/conflicts`, {
      status: 200,
      body: { data: [collision([claim(ENROLLMENT_IDS[0])])] },
    });
    await expect(withStandin(() => fetchCollisions(client, ENGAGEMENT_ID))).rejects.toMatchObject({ code: "RESPONSE_CONTRACT_MISMATCH" });
  });
});
