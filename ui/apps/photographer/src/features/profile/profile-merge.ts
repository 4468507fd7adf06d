// A partial profile update laid over the cached record, the way the service
// stores it: most fields replace whole, a few may be cleared with null, and
// the onboarding steps merge key by key.
import type { PhotographerProfile } from "@lumenfold/workspace-ui";

type Writable = Omit<PhotographerProfile, "_v" | "photographerId" | "createdAt" | "updatedAt" | "phone" | "website" | "messageTemplates">;

export type ProfilePatch = Partial<Writable> & {
  phone?: string | null;
  website?: string | null;
  messageTemplates?: { parentMessage?: Record<string, unknown> | null };
};

/** Fields set from the patch after the general overlay, each only when given. */
const NAMED_FIELDS = [
  "firstName",
  "lastName",
  "businessName",
  "donationPercentStandard",
  "defaultLabMarkupPercent",
  "packagePricing",
  "goldPerkPercent",
  "additionalSubprocessors",
  "onboardingCompletedAt",
] as const;

const SPECIAL = new Set<string>(["phone", "website", "messageTemplates", "onboardingStepsCompleted", ...NAMED_FIELDS]);

export function mergeProfile(cached: PhotographerProfile, patch: ProfilePatch): PhotographerProfile {
  const { phone: cachedPhone, website: cachedWebsite, ...rest } = cached;
  const merged: Record<string, unknown> = { ...rest };
  for (const [key, value] of Object.entries(patch)) {
    if (!SPECIAL.has(key) && value !== undefined) merged[key] = value;
  }
  for (const key of NAMED_FIELDS) {
    if (patch[key] !== undefined) merged[key] = patch[key];
  }
  const phone = patch.phone !== undefined ? patch.phone : cachedPhone;
  if (phone !== null && phone !== undefined) merged.phone = phone;
  const website = patch.website !== undefined ? patch.website : cachedWebsite;
  if (website !== null && website !== undefined) merged.website = website;
  if (patch.onboardingStepsCompleted !== undefined) {
    merged.onboardingStepsCompleted = { ...cached.onboardingStepsCompleted, ...patch.onboardingStepsCompleted };
  }
  if (patch.messageTemplates !== undefined) {
    const { parentMessage: patchMessage, ...patchRest } = patch.messageTemplates;
    const { parentMessage: cachedMessage, ...cachedRest } = cached.messageTemplates ?? {};
    const parentMessage = patchMessage !== undefined ? patchMessage : cachedMessage;
    merged.messageTemplates = parentMessage === null || parentMessage === undefined ? { ...cachedRest, ...patchRest } : { ...cachedRest, ...patchRest, parentMessage };
  }
  return merged as PhotographerProfile;
}
