import type { PhotographerProfile } from "@lumenfold/workspace-ui";

import type { ProfilePatch } from "../profile/profile-merge";

export interface StepProps {
  profile: PhotographerProfile | undefined;
  /** Viewed for review rather than as the current step. */
  review: boolean;
  /** Saves the patch through the profile update; resolves whether it succeeded, and moves on when it did. */
  saveAndContinue(patch: ProfilePatch): Promise<boolean>;
  /** Moves on without saving. */
  proceed(): void;
}
