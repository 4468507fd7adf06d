import { describe, expect, it } from "vitest";

import { newProfileFixture, profileFixture } from "../../../../tests/standins/workspace-fixtures";
import {
  hasSignatureMismatch,
  isEditorConfigured,
  isOnboardingComplete,
  isReadyToSignContracts,
  photographerProfileSchema,
  type PhotographerProfile,
} from "./profile";

const parse = (value: unknown) => photographerProfileSchema.safeParse(value);
const issueMessages = (value: unknown) => parse(value).error?.issues.map((issue) => `${issue.path.join(".")}:${issue.message}`) ?? [];

describe("photographer profile record", () => {
  it("accepts a new photographer whose names are still empty, and fills the defaults", () => {
    const result = parse(newProfileFixture());
    expect(result.error).toBeUndefined();
    expect(result.data).toMatchObject({ onboardingCompletedAt: null, additionalSubprocessors: [] });
    expect(isOnboardingComplete(result.data)).toBe(false);
  });

  it("requires the names once onboarding has completed", () => {
    expect(issueMessages({ ...profileFixture(), firstName: "", businessName: "" })).toEqual([
      "firstName:required_after_onboarding",
      "businessName:required_after_onboarding",
    ]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["a slug with a capital", { slug: "Moreau" }, "slug:invalid_slug"],
    ["a slug ending in a hyphen", { slug: "moreau-" }, "slug:invalid_slug"],
    ["a donation that is not an option", { donationPercentStandard: 3 }, "donationPercentStandard:donation_percent_not_an_option"],
    ["an unknown time zone", { homeTimezone: "Mars/Olympus" }, "homeTimezone:invalid_iana_timezone"],
    ["a one-label custom domain", { customDomain: "localhost" }, "customDomain:invalid_custom_domain"],
    ["terms without a version", { tosAcceptance: { ...profileFixture().tosAcceptance, version: "" } }, "tosAcceptance.version:"],
    ["a challenge with an extra key", { customDomainChallenge: { domain: "a.example", token: "0".repeat(32), issuedAt: "2026-01-01T00:00:00Z", x: 1 } }, "customDomainChallenge:"],
  ])("refuses %s", (_name, change, expected) => {
    expect(issueMessages({ ...profileFixture(), ...change }).some((message) => message.startsWith(expected))).toBe(true);
  });

  it.each<[string, Record<string, unknown>, boolean]>([
    ["finished under the current terms", {}, true],
    ["never finished", { onboardingCompletedAt: null }, false],
    ["without terms", { tosAcceptance: undefined }, false],
    ["under older terms", { tosAcceptance: { ...profileFixture().tosAcceptance, version: "tos-2025-01" } }, false],
  ])("onboarding complete when %s: %s", (_name, change, expected) => {
    expect(isOnboardingComplete(photographerProfileSchema.parse({ ...profileFixture(), ...change }))).toBe(expected);
  });
});

describe("rules derived from the profile", () => {
  const adoption = {
    signatureS3Key: "signatures/1.png",
    signatureSha256: "a".repeat(64),
    adoptedAt: "2026-09-14T08:30:00Z",
    adoptedIp: "203.0.113.7",
    adoptedUserAgent: "Lumenfold/0.13.0",
    adoptedAuthorityName: "Inés Moreau",
    adoptedAuthorityTitle: "Owner",
    adoptedAuthorityEmail: "ines@studio.example",
    intentAttestationVersion: "adopted-2026-04",
  };
  const address = { street1: "1 Main St", city: "Austin", state: "TX", postalCode: "78701" };
  const profile = (change: Record<string, unknown>): PhotographerProfile => photographerProfileSchema.parse({ ...profileFixture(), ...change });

  it.each<[string, Record<string, unknown>, boolean, boolean]>([
    ["no adoption", { signingAuthority: { name: "Inés Moreau", title: "Owner" }, businessAddress: address }, false, false],
    ["an adoption without an authority", { signatureAdoption: adoption, businessAddress: address }, true, false],
    ["a matching adoption", { signatureAdoption: adoption, signingAuthority: { name: "Inés Moreau", title: "Owner" }, businessAddress: address }, false, true],
    ["a changed title", { signatureAdoption: adoption, signingAuthority: { name: "Inés Moreau", title: "CEO" }, businessAddress: address }, true, false],
    ["no address", { signatureAdoption: adoption, signingAuthority: { name: "Inés Moreau", title: "Owner" } }, false, false],
  ])("with %s: mismatch %s, ready to sign %s", (_name, change, mismatch, ready) => {
    const record = profile(change);
    expect(hasSignatureMismatch(record)).toBe(mismatch);
    expect(isReadyToSignContracts(record)).toBe(ready);
  });

  it.each<[unknown, boolean]>([
    [undefined, false],
    [{ editor: "none", editorOutboxRoot: "/o", editorInboxRoot: "/i" }, false],
    [{ editor: "capture_one", editorOutboxRoot: "/o" }, false],
    [{ editor: "lightroom_classic", editorOutboxRoot: "/o", editorInboxRoot: "/i" }, true],
  ])("editor configured for %j: %s", (desktopWorkspace, expected) => {
    expect(isEditorConfigured(profile({ desktopWorkspace }))).toBe(expected);
  });
});
