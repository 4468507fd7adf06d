import { isOnboardingComplete, type PhotographerProfile } from "@lumenfold/workspace-ui";

export type OnboardingGate = "loading" | "onboarding" | "open";

/**
 * Where the frame goes for the state of the profile read. A profile that was
 * read stays in force when a later background read fails: only having no
 * profile at all sends the photographer to onboarding (which reads again).
 */
export function onboardingGate(read: { data: PhotographerProfile | undefined; isPending: boolean }): OnboardingGate {
  if (read.data === undefined) return read.isPending ? "loading" : "onboarding";
  return isOnboardingComplete(read.data) ? "open" : "onboarding";
}
