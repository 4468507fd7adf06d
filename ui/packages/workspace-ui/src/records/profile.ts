// The photographer's profile as the interface accepts it from the service,
// with the rules the screens derive from it.
import { z } from "zod";

import { isValidTimeZone } from "../helpers/dates";
import { isValidWebsite } from "../helpers/website";
import { CURRENT_TERMS_VERSION, SIGNATURE_ATTESTATION_VERSION } from "./terms-version";

const dateTime = z.iso.datetime({ offset: true });
const nonEmpty = z.string().min(1);
const HOST_LABEL = "[a-z0-9](?:[a-z0-9-]*[a-z0-9])?";
const HOST_NAME = new RegExp(`^${HOST_LABEL}(?:\\.${HOST_LABEL})+$`);
const SLUG = /^[a-z0-9](?:[a-z0-9-]{1,61})[a-z0-9]$/;
const ZIP_CODE = /^\d{5}(?:-\d{4})?$/;

export const DONATION_PERCENT_OPTIONS = [0, 1, 2.5, 5, 7.5, 10] as const;
export const RECOMMENDED_DONATION_PERCENT = 5;
export const PACKAGE_TIERS = ["bronze", "silver", "gold"] as const;
export const DESKTOP_EDITORS = ["lightroom_classic", "capture_one", "on1_photo_raw", "other", "none"] as const;

const hostName = (message: string) => z.string().regex(HOST_NAME, { message });

export const profileAddressSchema = z.object({
  street1: nonEmpty,
  street2: z.string().optional(),
  city: nonEmpty,
  state: z.string().regex(/^[A-Za-z]{2}$/),
  postalCode: z.string().regex(ZIP_CODE),
});

export const packagePriceRuleSchema = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("discount_percent"), percent: z.number().int().min(0).max(90) }),
  z.object({ kind: z.literal("fixed_price"), priceCents: z.number().int().positive() }),
]);

/** A tool outside the platform that the photographer declares for student data. */
export const subprocessorSchema = z.object({
  id: z.uuid(),
  name: z.string().min(1).max(200),
  purpose: z.string().min(1).max(500),
  dataCategories: z.array(nonEmpty).min(1),
  vendorUrl: z.url().optional(),
  acknowledgedByPhotographer: z.literal(true),
  acknowledgedAt: dateTime,
});

const signatureAdoptionSchema = z.object({
  signatureS3Key: nonEmpty,
  signatureSha256: z.string().regex(/^[0-9a-f]{64}$/),
  adoptedAt: dateTime,
  adoptedIp: nonEmpty,
  adoptedUserAgent: nonEmpty,
  adoptedAuthorityName: nonEmpty,
  adoptedAuthorityTitle: nonEmpty,
  adoptedAuthorityEmail: z.email(),
  intentAttestationVersion: z.literal(SIGNATURE_ATTESTATION_VERSION),
});

const tosAcceptanceSchema = z.object({
  acceptedAt: dateTime,
  acceptedIp: nonEmpty,
  acceptedUserAgent: nonEmpty,
  acceptedAuthorityName: nonEmpty,
  acceptedAuthorityTitle: nonEmpty,
  acceptedAuthorityEmail: z.email(),
  // Terms accepted under an earlier version stay readable: onboarding asks
  // for the current ones again, and it must be able to read the profile.
  version: nonEmpty,
});

const profileShape = z.object({
  _v: z.number().default(2),
  photographerId: z.uuid(),
  contactEmail: z.email().optional(),
  // Empty until onboarding asks for them; required once it has completed.
  firstName: z.string(),
  lastName: z.string(),
  businessName: z.string(),
  legalBusinessName: nonEmpty.optional(),
  businessAddress: profileAddressSchema.optional(),
  signingAuthority: z.object({ name: nonEmpty, title: nonEmpty }).optional(),
  phone: z.string().optional(),
  website: z.string().refine(isValidWebsite, { message: "invalid_website" }).optional(),
  logoUrl: z.url().optional(),
  slug: z.string().min(3).max(63).regex(SLUG, { message: "invalid_slug" }),
  customDomain: hostName("invalid_custom_domain").optional(),
  customDomainVerificationStatus: z.enum(["pending", "verified", "failed"]).optional(),
  customDomainTxtToken: z.string().regex(/^[0-9a-f]{32}$/).optional(),
  customDomainChallenge: z
    .strictObject({
      domain: hostName("invalid_custom_domain"),
      token: z.string().regex(/^[0-9a-fA-F]{32}$/),
      issuedAt: dateTime,
    })
    .optional(),
  customDomainOwnershipVerifiedAt: dateTime.optional(),
  donationPercentStandard: z.number().refine((value) => (DONATION_PERCENT_OPTIONS as readonly number[]).includes(value), {
    message: "donation_percent_not_an_option",
  }),
  defaultLabMarkupPercent: z.number().min(0).max(1000),
  packagePricing: z.object({ bronze: packagePriceRuleSchema, silver: packagePriceRuleSchema, gold: packagePriceRuleSchema }),
  goldPerkPercent: z.number().int().min(0).max(50),
  homeTimezone: z.string().refine(isValidTimeZone, { message: "invalid_iana_timezone" }).optional(),
  additionalSubprocessors: z.array(subprocessorSchema).default([]),
  // The document's own rules belong to the message templates.
  messageTemplates: z.looseObject({ parentMessage: z.record(z.string(), z.unknown()).nullable().optional() }).optional(),
  signatureAdoption: signatureAdoptionSchema.optional(),
  desktopWorkspace: z
    .object({
      editor: z.enum(DESKTOP_EDITORS),
      editorOutboxRoot: nonEmpty.optional(),
      editorInboxRoot: nonEmpty.optional(),
    })
    .optional(),
  tosAcceptance: tosAcceptanceSchema.optional(),
  onboardingStepsCompleted: z
    .object({
      profile: dateTime.optional(),
      terms: dateTime.optional(),
      signature: dateTime.optional(),
      modelInstall: dateTime.optional(),
    })
    .optional(),
  onboardingCompletedAt: dateTime.nullable().default(null),
  stripeConnect: z
    .object({
      accountId: nonEmpty,
      chargesEnabled: z.boolean().default(false),
      payoutsEnabled: z.boolean().default(false),
      detailsSubmitted: z.boolean().default(false),
    })
    .optional(),
  createdAt: dateTime,
  updatedAt: dateTime,
});

type ProfileShape = z.output<typeof profileShape>;

/** Onboarding is complete once it was finished under the current terms. */
export function isOnboardingComplete(profile: Pick<ProfileShape, "onboardingCompletedAt" | "tosAcceptance"> | null | undefined): boolean {
  if (profile === null || profile === undefined) return false;
  return profile.onboardingCompletedAt !== null && profile.tosAcceptance?.version === CURRENT_TERMS_VERSION;
}

export const photographerProfileSchema = profileShape.superRefine((profile, context) => {
  if (!isOnboardingComplete(profile)) return;
  for (const field of ["firstName", "lastName", "businessName"] as const) {
    if (profile[field] === "") {
      context.addIssue({ code: "custom", path: [field], message: "required_after_onboarding" });
    }
  }
});

export type PhotographerProfile = z.output<typeof photographerProfileSchema>;
export type ProfileAddress = z.output<typeof profileAddressSchema>;
export type Subprocessor = z.output<typeof subprocessorSchema>;
export type PackagePriceRule = z.output<typeof packagePriceRuleSchema>;

/** The adopted signature no longer matches who signs for the business. */
export function hasSignatureMismatch(profile: PhotographerProfile): boolean {
  const adoption = profile.signatureAdoption;
  if (adoption === undefined) return false;
  const authority = profile.signingAuthority;
  if (authority === undefined) return true;
  return adoption.adoptedAuthorityName !== authority.name || adoption.adoptedAuthorityTitle !== authority.title;
}

export function isReadyToSignContracts(profile: PhotographerProfile): boolean {
  return (
    (profile.legalBusinessName ?? "") !== "" &&
    profile.businessAddress !== undefined &&
    profile.signingAuthority !== undefined &&
    profile.signatureAdoption !== undefined &&
    !hasSignatureMismatch(profile)
  );
}

export function isEditorConfigured(profile: PhotographerProfile): boolean {
  const workspace = profile.desktopWorkspace;
  if (workspace === undefined || workspace.editor === "none") return false;
  return (workspace.editorOutboxRoot ?? "") !== "" && (workspace.editorInboxRoot ?? "") !== "";
}
