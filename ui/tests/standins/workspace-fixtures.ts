// The workspace records the stand-in starts each test with: a photographer
// who finished onboarding, and two engagements (one removed elsewhere).
import { z } from "zod";

import { PHOTOGRAPHER_ID, SCHOOL_ID, ENGAGEMENT_ID, SEEDED_PHOTOGRAPHER_EMAIL } from "./fixtures";

export const REMOVED_ENGAGEMENT_ID = "e5d4c3b2-a190-4f8e-8d7c-6b5a4f3e2d1c";
export const PICTURE_DAY_ID = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";
const DPA_ID = "f0e1d2c3-b4a5-4968-8776-a5b4c3d2e1f0";
const ENROLLMENT_CODE = "b7c6d5e4-f3a2-4b1c-9d0e-8f7a6b5c4d3e";

const at = "2026-09-14T08:30:00.000Z";

/** A photographer who completed onboarding under the current terms. */
export function profileFixture() {
  return {
    _v: 2,
    photographerId: PHOTOGRAPHER_ID,
    contactEmail: SEEDED_PHOTOGRAPHER_EMAIL,
    firstName: "Inés",
    lastName: "Moreau",
    businessName: "Moreau Portraits",
    legalBusinessName: "Moreau Portraits LLC",
    slug: "moreau-portraits",
    donationPercentStandard: 5,
    defaultLabMarkupPercent: 100,
    packagePricing: {
      bronze: { kind: "discount_percent", percent: 10 },
      silver: { kind: "discount_percent", percent: 15 },
      gold: { kind: "fixed_price", priceCents: 12900 },
    },
    goldPerkPercent: 10,
    homeTimezone: "America/Chicago",
    tosAcceptance: {
      acceptedAt: at,
      acceptedIp: "203.0.113.7",
      acceptedUserAgent: "Lumenfold/0.13.0",
      acceptedAuthorityName: "Inés Moreau",
      acceptedAuthorityTitle: "Owner",
      acceptedAuthorityEmail: SEEDED_PHOTOGRAPHER_EMAIL,
      version: "tos-2026-05",
    },
    onboardingStepsCompleted: { profile: at, terms: at },
    onboardingCompletedAt: at,
    createdAt: at,
    updatedAt: at,
  };
}

/** A photographer just signed up: names still empty, onboarding ahead. */
export function newProfileFixture() {
  const { tosAcceptance: _terms, legalBusinessName: _legal, onboardingStepsCompleted: _steps, ...rest } = profileFixture();
  return { ...rest, firstName: "", lastName: "", businessName: "", onboardingCompletedAt: null };
}

/**
 * The profile the service makes for an address that signs in for the first
 * time: the account's own id and address, the service's defaults, nothing of
 * any other photographer (no names, slug or time zone), onboarding ahead.
 */
export function newAccountProfile(photographerId: string, email: string, at: string) {
  const { homeTimezone: _zone, contactEmail: _email, ...defaults } = newProfileFixture();
  const slugPart = photographerId.toLowerCase().replace(/[^a-z0-9]/g, "").slice(0, 12);
  return {
    ...defaults,
    photographerId,
    ...(z.email().safeParse(email).success ? { contactEmail: email } : {}),
    slug: `photographer-${slugPart === "" ? "new" : slugPart}`,
    createdAt: at,
    updatedAt: at,
  };
}

function engagement(id: string, start: string, end: string, extra: object = {}) {
  return {
    _v: 1,
    id,
    photographerId: PHOTOGRAPHER_ID,
    schoolId: SCHOOL_ID,
    pictureDayDates: [{ id: id === ENGAGEMENT_ID ? PICTURE_DAY_ID : "d4c3b2a1-0f9e-4d8c-8b7a-6f5e4d3c2b1a", start, end, timezone: "America/Chicago" }],
    schoolDateConfirmations: {},
    status: "roster_pending",
    enrollmentCode: ENROLLMENT_CODE,
    fulfillmentMethod: "dropshipping",
    dpaIdAtCreation: DPA_ID,
    createdAt: at,
    updatedAt: at,
    enrollmentCount: 0,
    ...extra,
  };
}

export function engagementsFixture() {
  return [
    engagement(ENGAGEMENT_ID, "2026-10-06T13:00:00Z", "2026-10-06T21:00:00Z"),
    engagement(REMOVED_ENGAGEMENT_ID, "2026-11-03T14:00:00Z", "2026-11-03T20:00:00Z", { deletedAt: "2026-09-20T10:00:00Z" }),
  ];
}

export function shootDayRollupsFixture(engagementId: string) {
  if (engagementId !== ENGAGEMENT_ID) return {};
  return {
    [PICTURE_DAY_ID]: {
      status: "pending",
      photoCount: 0,
      calibratedCameraCount: 0,
      registeredCameraCount: 0,
      camerasWithPhotosCount: 0,
      failedCount: 0,
    },
  };
}
