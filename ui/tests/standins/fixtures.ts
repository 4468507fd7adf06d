// The records the stand-in starts each test with. The contract test parses
// every one of them with the interface's own schemas, so a fixture cannot
// drift from what the client accepts.

import { STANDIN_CLIENT_ID, STANDIN_POOL_ID, unsignedJwt } from "./pool";

export const PHOTOGRAPHER_ID = "7d2c5a8e-4b1f-4c3a-9e6d-1f2a3b4c5d6e";
/**
 * The sign-in address of the photographer the stand-ins start with (a
 * finished profile, a school, engagements); the identity stand-in gives it
 * the subject PHOTOGRAPHER_ID. Every other address is an account of its own.
 */
export const SEEDED_PHOTOGRAPHER_EMAIL = "ines@studio.example";
export const SCHOOL_ID = "0b6f1e2d-3c4a-4b5c-8d7e-9f0a1b2c3d4e";
export const ENGAGEMENT_ID = "c3a1f7e2-5d4b-4a6c-b8e9-0d1c2b3a4f5e";
// A session of the identity stand-in's pool: unsigned tokens that expire in
// 2100, the ID token being the bearer the service stand-in accepts.
export { STANDIN_CLIENT_ID, STANDIN_POOL_ID } from "./pool";
const session = { sub: PHOTOGRAPHER_ID, iss: `http://127.0.0.1/${STANDIN_POOL_ID}`, iat: 1767225600, exp: 4102444800 };
export const STANDIN_TOKEN = unsignedJwt({
  ...session,
  email: SEEDED_PHOTOGRAPHER_EMAIL,
  "cognito:groups": ["photographer"],
  token_use: "id",
  aud: STANDIN_CLIENT_ID,
});
export const STANDIN_ACCESS_TOKEN = unsignedJwt({ ...session, username: PHOTOGRAPHER_ID, token_use: "access", client_id: STANDIN_CLIENT_ID });

const at = "2026-09-14T08:30:00.000Z";

export function rosterFixture() {
  return [
    {
      _v: 1,
      id: "5e4d3c2b-1a09-4f8e-9d7c-6b5a49382716",
      photographerId: PHOTOGRAPHER_ID,
      schoolId: SCHOOL_ID,
      firstName: "Amara",
      lastName: "Okafor",
      grade: "3",
      classroom: "Room 12",
      studentNumber: "S-1042",
      createdAt: at,
      updatedAt: at,
    },
    {
      id: "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d",
      photographerId: PHOTOGRAPHER_ID,
      schoolId: SCHOOL_ID,
      firstName: "Léo",
      lastName: "Martin",
      grade: "K",
      classroom: "Sunflowers",
      createdAt: at,
      updatedAt: at,
    },
  ];
}

export function preferencesFixture() {
  return {
    _v: 1,
    ownerType: "photographer",
    ownerId: PHOTOGRAPHER_ID,
    shareImprovementLogs: true,
    commercialMarketingOptIn: false,
    createdAt: at,
    updatedAt: at,
  };
}

/** Error envelopes the stand-in answers with. */
export const envelopeFixtures = {
  notFound: { error: { code: "NOT_FOUND", message: "No such record" } },
  auth: { error: { code: "AUTH_ERROR", message: "Authentication required" } },
  validation: {
    error: {
      code: "VALIDATION_ERROR",
      message: "Request body is invalid",
      issues: [{ path: ["records", 0, "level"], code: "invalid_value", message: "Invalid option" }],
    },
  },
  overlap: {
    error: {
      code: "ENGAGEMENT_SCHEDULE_OVERLAP",
      message: "The dates overlap another engagement",
      details: { conflictingEngagementId: "1f2e3d4c-5b6a-4978-8a6b-5c4d3e2f1a0b" },
    },
  },
  rateLimited: { error: { code: "RATE_LIMITED", message: "Too many requests" } },
};
