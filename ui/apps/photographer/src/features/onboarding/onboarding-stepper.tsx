import Box from "@mui/material/Box";
import Step from "@mui/material/Step";
import StepButton from "@mui/material/StepButton";
import Stepper from "@mui/material/Stepper";
import { useTranslation } from "react-i18next";

import { ONBOARDING_STEPS, type OnboardingStep, type StepState } from "./steps";

export interface StepperEntry {
  step: OnboardingStep;
  state: StepState;
  enabled: boolean;
}

function StepIcon({ state, number }: { state: StepState; number: number }) {
  const filled = state === "active" || state === "completed";
  const checked = state === "completed" || state === "reviewing";
  return (
    <Box
      aria-hidden
      sx={{
        width: 28,
        height: 28,
        borderRadius: "50%",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        fontSize: 14,
        fontWeight: 600,
        boxSizing: "border-box",
        bgcolor: filled ? "primary.main" : state === "pending" ? "action.disabledBackground" : "transparent",
        color: filled ? "primary.contrastText" : state === "reviewing" ? "primary.main" : "text.secondary",
        border: state === "reviewing" ? 2 : 0,
        borderColor: "primary.main",
      }}
    >
      {checked ? "✓" : number}
    </Box>
  );
}

export function OnboardingStepper({ entries, viewed, onView }: { entries: StepperEntry[]; viewed: OnboardingStep; onView(step: OnboardingStep): void }) {
  const { t } = useTranslation("common");
  return (
    <Stepper nonLinear alternativeLabel activeStep={ONBOARDING_STEPS.indexOf(viewed)} aria-label={t("onboarding.stepperLabel")}>
      {entries.map((entry, index) => (
        <Step key={entry.step} completed={entry.state === "completed"}>
          <StepButton
            icon={<StepIcon state={entry.state} number={index + 1} />}
            disabled={!entry.enabled}
            onClick={() => onView(entry.step)}
          >
            {t(`onboarding.steps.${entry.step}`)}
          </StepButton>
        </Step>
      ))}
    </Stepper>
  );
}
