// The records the stand-in starts each test with. The contract test parses
// every one of them with the interface's own schemas, so a fixture cannot
// drift from what the client accepts.

export const PHOTOGRAPHER_ID = "7d2c5a8e-4b1f-4c3a-9e6d-1f2a3b4c5d6e";
export const SCHOOL_ID = "0b6f1e2d-3c4a-4b5c-8d7e-9f0a1b2c3d4e";
export const ENGAGEMENT_ID = "c3a1f7e2-5d4b-4a6c-b8e9-0d1c2b3a4f5e";
// The identity stand-in's pool, and a session of it: unsigned tokens that
// expire in 2100, the ID token being the bearer the service stand-in accepts.
export const STANDIN_POOL_ID = "us-east-1_Standin";
export const STANDIN_POOL_CLIENT_ID = "standinclient";
export const STANDIN_TOKEN =
  "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0.eyJzdWIiOiI3ZDJjNWE4ZS00YjFmLTRjM2EtOWU2ZC0xZjJhM2I0YzVkNmUiLCJlbWFpbCI6ImluZXNAc3R1ZGlvLmV4YW1wbGUiLCJjb2duaXRvOmdyb3VwcyI6WyJwaG90b2dyYXBoZXIiXSwidG9rZW5fdXNlIjoiaWQiLCJhdWQiOiJzdGFuZGluY2xpZW50IiwiaXNzIjoiaHR0cDovLzEyNy4wLjAuMS91cy1lYXN0LTFfU3RhbmRpbiIsImlhdCI6MTc2NzIyNTYwMCwiZXhwIjo0MTAyNDQ0ODAwfQ.standin";
export const STANDIN_ACCESS_TOKEN =
  "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0.eyJzdWIiOiI3ZDJjNWE4ZS00YjFmLTRjM2EtOWU2ZC0xZjJhM2I0YzVkNmUiLCJ1c2VybmFtZSI6IjdkMmM1YThlLTRiMWYtNGMzYS05ZTZkLTFmMmEzYjRjNWQ2ZSIsInRva2VuX3VzZSI6ImFjY2VzcyIsImNsaWVudF9pZCI6InN0YW5kaW5jbGllbnQiLCJpc3MiOiJodHRwOi8vMTI3LjAuMC4xL3VzLWVhc3QtMV9TdGFuZGluIiwiaWF0IjoxNzY3MjI1NjAwLCJleHAiOjQxMDI0NDQ4MDB9.standin";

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
