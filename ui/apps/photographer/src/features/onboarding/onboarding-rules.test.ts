import type { PhotographerProfile } from "@lumenfold/workspace-ui";
import { describe, expect, it } from "vitest";

import { businessStepFormOf, businessStepPatch } from "./business-patch";
import { gigabytes, overallPhase, type ManifestModel, type ModelState } from "./model-install-state";
import { canVisit, currentStep, isStepComplete, stepState, type EnteredNames, type OnboardingStep } from "./steps";

const at = "2026-09-14T08:30:00.000Z";
const address = { street1: "12 Elm St", city: "Springfield", state: "IL", postalCode: "62701" };

function profile(extra: Partial<PhotographerProfile> = {}): PhotographerProfile {
  return {
    _v: 2,
    photographerId: "7d2c5a8e-4b1f-4c3a-9e6d-1f2a3b4c5d6e",
    firstName: "",
    lastName: "",
    businessName: "",
    slug: "studio",
    donationPercentStandard: 5,
    defaultLabMarkupPercent: 100,
    packagePricing: {
      bronze: { kind: "discount_percent", percent: 10 },
      silver: { kind: "discount_percent", percent: 15 },
      gold: { kind: "fixed_price", priceCents: 12900 },
    },
    goldPerkPercent: 10,
    additionalSubprocessors: [],
    onboardingCompletedAt: null,
    createdAt: at,
    updatedAt: at,
    ...extra,
  };
}

const named = { firstName: "Inés", lastName: "Moreau" };
const business = { ...named, businessName: "Moreau Portraits", legalBusinessName: "Moreau Portraits LLC", businessAddress: address, signingAuthority: { name: "Inés Moreau", title: "Owner" } };
const adoption = {
  signatureS3Key: "k",
  signatureSha256: "a".repeat(64),
  adoptedAt: at,
  adoptedIp: "203.0.113.7",
  adoptedUserAgent: "ua",
  adoptedAuthorityName: "Inés Moreau",
  adoptedAuthorityTitle: "Owner",
  adoptedAuthorityEmail: "ines@studio.example",
  intentAttestationVersion: "adopted-2026-04" as const,
};

describe("step completion and the current step", () => {
  it.each<[string, PhotographerProfile | undefined, EnteredNames | null, OnboardingStep]>([
    ["no profile", undefined, null, "welcome"],
    ["blank names", profile({ firstName: " ", lastName: "Moreau" }), null, "welcome"],
    ["names typed in this visit only", profile(), { firstName: "Inés", lastName: "Moreau" }, "profile"],
    ["names but no address", profile({ ...business, businessAddress: undefined }), null, "profile"],
    ["business details without who signs for it", profile({ ...business, signingAuthority: undefined }), null, "profile"],
    ["business details", profile(business), null, "signature"],
    ["an adopted signature", profile({ ...business, signatureAdoption: adoption }), null, "editor"],
    ["an editor", profile({ ...business, signatureAdoption: adoption, desktopWorkspace: { editor: "none" } }), null, "modelInstall"],
    // A later step done earlier does not skip the first incomplete one.
    ["an editor but no signature", profile({ ...business, desktopWorkspace: { editor: "none" } }), null, "signature"],
  ])("%s", (_name, p, entered, expected) => {
    expect(currentStep(p, entered)).toBe(expected);
  });

  it("the model install is complete only with both of its time stamps", () => {
    const base = { ...business, signatureAdoption: adoption, desktopWorkspace: { editor: "none" as const } };
    expect(isStepComplete("modelInstall", profile({ ...base, onboardingStepsCompleted: { modelInstall: at } }), null)).toBe(false);
    expect(isStepComplete("modelInstall", profile({ ...base, onboardingCompletedAt: at }), null)).toBe(false);
    expect(isStepComplete("modelInstall", profile({ ...base, onboardingStepsCompleted: { modelInstall: at }, onboardingCompletedAt: at }), null)).toBe(true);
  });

  it("step states and which steps may be visited", () => {
    expect(stepState("welcome", "welcome", "signature", true)).toBe("reviewing");
    expect(stepState("signature", "welcome", "signature", false)).toBe("active");
    expect(stepState("profile", "welcome", "signature", true)).toBe("completed");
    expect(stepState("editor", "welcome", "signature", false)).toBe("pending");
    expect(canVisit("profile", "signature", true, false)).toBe(true);
    expect(canVisit("profile", "modelInstall", true, true)).toBe(false);
    expect(canVisit("modelInstall", "modelInstall", false, true)).toBe(true);
    expect(canVisit("editor", "signature", false, false)).toBe(false);
  });
});

describe("overall install phase", () => {
  const model = (id: string, bytes: number, required = true): ManifestModel => ({
    id,
    version: "1",
    sha256: "0".repeat(64),
    bytes,
    localFilename: `${id}.onnx`,
    required,
    downloadUrl: `https://bucket.example/${id}`,
  });
  const models = [model("a", 1000), model("b", 1000), model("extra", 5000, false)];
  const dl = (bytesDownloaded: number): ModelState => ({ kind: "downloading", bytesDownloaded, bytesTotal: 1000 });

  it.each<[string, ManifestModel[], Record<string, ModelState>, string]>([
    ["no models listed", [], {}, "pending"],
    ["nothing reported yet", models, {}, "pending"],
    ["a failed required model wins over everything", models, { a: { kind: "failed", reason: "x" }, b: { kind: "ready" } }, "failed"],
    ["a failed optional model is ignored", models, { a: { kind: "ready" }, b: { kind: "ready" }, extra: { kind: "failed", reason: "x" } }, "ready"],
    ["all required ready", models, { a: { kind: "ready" }, b: { kind: "ready" } }, "ready"],
    ["one verifying", models, { a: { kind: "verifying" }, b: dl(10) }, "verifying"],
    ["one downloading", models, { a: dl(0) }, "downloading"],
    // 10 of 2000 bytes is half a percent: the ready model's bytes count.
    ["ready bytes reach half a percent", [model("a", 10), model("b", 1990)], { a: { kind: "ready" } }, "downloading"],
    ["ready bytes below half a percent", [model("a", 9), model("b", 1991)], { a: { kind: "ready" } }, "pending"],
  ])("%s", (_name, list, states, expected) => {
    expect(overallPhase(list, states)).toBe(expected);
  });

  it("gigabytes with one decimal in the interface language", () => {
    const gib = 1_073_741_824;
    expect(gigabytes(2.3 * gib, "en")).toBe("2.3");
    expect(gigabytes(0.5 * gib, "fr")).toBe("0,5");
    expect(gigabytes(0, "en")).toBe("0.0");
  });
});

describe("business step", () => {
  it("starts from the stored details, the DBA only when it differs from the legal name", () => {
    const form = businessStepFormOf(profile({ ...business, businessName: "Moreau Portraits LLC", website: "https://moreau.example" }));
    expect(form).toMatchObject({ legalName: "Moreau Portraits LLC", dba: "", website: "moreau.example", signingTitle: "Owner" });
    // Without a legal name the business name stands in for it.
    expect(businessStepFormOf(profile({ businessName: "Moreau Portraits" })).legalName).toBe("Moreau Portraits");
  });

  it("saves the whole set, names from the welcome step, blank contact fields cleared only when stored", () => {
    const stored = profile({ ...business, phone: "2125550199" });
    const form = { ...businessStepFormOf(stored), phone: "", website: " ", dba: "  " };
    expect(businessStepPatch(stored, { firstName: " Ana ", lastName: "Ruiz" }, form)).toEqual({
      firstName: "Ana",
      lastName: "Ruiz",
      businessName: "Moreau Portraits LLC",
      legalBusinessName: "Moreau Portraits LLC",
      businessAddress: address,
      signingAuthority: { name: "Inés Moreau", title: "Owner" },
      phone: null,
    });
    const fresh = profile(named);
    const filled = { ...businessStepFormOf(fresh), legalName: "Ruiz Photo", phone: "(212) 555-0199", website: "ruiz.example", address: { ...address, street2: " " }, signingName: "Ana Ruiz", signingTitle: "Owner" };
    expect(businessStepPatch(fresh, null, filled)).toMatchObject({ phone: "2125550199", website: "https://ruiz.example", businessAddress: address });
  });

  it.each<[string, Record<string, unknown>]>([
    ["a blank legal name", { legalName: " " }],
    ["no valid address", { address: { ...address, street2: "", postalCode: "6270" } }],
    ["a phone that is not a US number", { phone: "123" }],
    ["a website without a domain", { website: "moreau" }],
    ["no signing title", { signingTitle: "" }],
  ])("refuses %s", (_name, change) => {
    const stored = profile(business);
    expect(businessStepPatch(stored, null, { ...businessStepFormOf(stored), ...change })).toBeNull();
  });
});
