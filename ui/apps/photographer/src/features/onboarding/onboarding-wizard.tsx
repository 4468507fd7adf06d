// The five steps: which one is viewed, the review of finished ones, and the
// saves that move the photographer on.
import type { PhotographerProfile } from "@lumenfold/workspace-ui";
import Paper from "@mui/material/Paper";
import { useCallback, useState } from "react";

import type { ProfilePatch } from "../profile/profile-merge";
import { useUpdateProfile } from "../profile/use-update-profile";
import { BusinessStep } from "./business-step";
import { EditorStep } from "./editor-step";
import { ModelInstallStep } from "./model-install-step";
import { OnboardingStepper } from "./onboarding-stepper";
import { SignatureStep } from "./signature-step";
import type { StepProps } from "./step-props";
import { canVisit, currentStep, isStepComplete, ONBOARDING_STEPS, stepState, type EnteredNames, type OnboardingStep } from "./steps";
import type { CompletionSave } from "./use-completion-save";
import { WelcomeStep } from "./welcome-step";

interface Held {
  step: OnboardingStep;
  review: boolean;
}

export function OnboardingWizard({ profile, completion }: { profile: PhotographerProfile | undefined; completion: CompletionSave }) {
  const update = useUpdateProfile();
  const [entered, setEntered] = useState<EnteredNames | null>(null);
  const [chosen, setChosen] = useState<OnboardingStep | null>(null);
  // A step that is saving stays on screen, in its mode, until the answer:
  // the optimistic profile would otherwise move the wizard on early.
  const [held, setHeld] = useState<Held | null>(null);
  const [locked, setLocked] = useState(false);

  const current = currentStep(profile, entered);
  const complete = (step: OnboardingStep) => isStepComplete(step, profile, entered);
  const chosenValid = chosen !== null && canVisit(chosen, current, complete(chosen), false) ? chosen : null;
  const viewed = held?.step ?? chosenValid ?? current;
  const review = held?.review ?? viewed !== current;

  const moveOn = useCallback(
    (from: OnboardingStep, wasReview: boolean) => {
      if (!wasReview) return setChosen(null);
      const next = ONBOARDING_STEPS[ONBOARDING_STEPS.indexOf(from) + 1];
      // The next step shows when it may be visited; the render falls back to the current one otherwise.
      setChosen(next ?? null);
    },
    [],
  );

  const saveAndContinue = (patch: ProfilePatch) =>
    new Promise<boolean>((resolve) => {
      const from = { step: viewed, review };
      setHeld(from);
      update.mutate(patch, {
        onSuccess: () => {
          setHeld(null);
          moveOn(from.step, from.review);
          resolve(true);
        },
        onError: () => {
          setHeld(null);
          setChosen(from.step);
          resolve(false);
        },
      });
    });

  const stepProps: StepProps = { profile, review, saveAndContinue, proceed: () => moveOn(viewed, review) };
  const entries = ONBOARDING_STEPS.map((step) => ({
    step,
    state: stepState(step, viewed, current, complete(step)),
    enabled: held === null && canVisit(step, current, complete(step), locked),
  }));

  return (
    <>
      <OnboardingStepper entries={entries} viewed={viewed} onView={(step) => setChosen(step === current ? null : step)} />
      <Paper sx={{ p: { xs: 2, sm: 4 }, mt: 3 }}>
        {viewed === "welcome" && <WelcomeStep key={`welcome-${String(review)}`} {...stepProps} entered={entered} onEntered={setEntered} />}
        {viewed === "profile" && <BusinessStep key="profile" {...stepProps} entered={entered} />}
        {viewed === "signature" && <SignatureStep {...stepProps} />}
        {viewed === "editor" && <EditorStep {...stepProps} />}
        {viewed === "modelInstall" && <ModelInstallStep {...stepProps} completion={completion} onLockChange={setLocked} />}
      </Paper>
    </>
  );
}
