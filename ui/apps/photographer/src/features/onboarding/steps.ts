// Which onboarding steps are done and which one the photographer is on.
import type { PhotographerProfile } from "@lumenfold/workspace-ui";

export const ONBOARDING_STEPS = ["welcome", "profile", "signature", "editor", "modelInstall"] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

/** Names typed at the welcome step in this visit, kept in the page until the business step saves them. */
export interface EnteredNames {
  firstName: string;
  lastName: string;
}

const filled = (text: string | undefined) => (text ?? "").trim() !== "";

export function isStepComplete(step: OnboardingStep, profile: PhotographerProfile | undefined, entered: EnteredNames | null): boolean {
  const namesOnProfile = profile !== undefined && filled(profile.firstName) && filled(profile.lastName);
  switch (step) {
    case "welcome":
      return namesOnProfile || (entered !== null && filled(entered.firstName) && filled(entered.lastName));
    case "profile":
      // The signing authority belongs to the business details: the signature
      // step cannot adopt without it.
      return (
        namesOnProfile &&
        profile !== undefined &&
        filled(profile.businessName) &&
        filled(profile.legalBusinessName) &&
        profile.businessAddress !== undefined &&
        profile.signingAuthority !== undefined
      );
    case "signature":
      return profile?.signatureAdoption !== undefined;
    case "editor":
      return profile?.desktopWorkspace?.editor !== undefined;
    case "modelInstall":
      return profile?.onboardingStepsCompleted?.modelInstall !== undefined && (profile.onboardingCompletedAt ?? null) !== null;
  }
}

/** The first incomplete step before the model install; the model install once those are done. */
export function currentStep(profile: PhotographerProfile | undefined, entered: EnteredNames | null): OnboardingStep {
  for (const step of ONBOARDING_STEPS.slice(0, 4)) {
    if (!isStepComplete(step, profile, entered)) return step;
  }
  return "modelInstall";
}

export type StepState = "reviewing" | "active" | "completed" | "pending";

export function stepState(step: OnboardingStep, viewed: OnboardingStep, current: OnboardingStep, complete: boolean): StepState {
  if (step === viewed && step !== current) return "reviewing";
  if (step === current) return "active";
  return complete ? "completed" : "pending";
}

/** A step may be visited when it is the current one, or complete while navigation is not locked. */
export function canVisit(step: OnboardingStep, current: OnboardingStep, complete: boolean, locked: boolean): boolean {
  return step === current || (complete && !locked);
}
