// The six engagement statuses as a stepper, the current one active.
import Step from "@mui/material/Step";
import StepLabel from "@mui/material/StepLabel";
import Stepper from "@mui/material/Stepper";
import useMediaQuery from "@mui/material/useMediaQuery";
import type { Theme } from "@mui/material/styles";

export const ENGAGEMENT_STATUSES = ["roster_pending", "enrollment_open", "photo_day", "processing", "delivering", "complete"] as const;
export type EngagementStatus = (typeof ENGAGEMENT_STATUSES)[number];

export type EngagementTimelineLabels = Record<EngagementStatus, string>;

/** The step of a status in lifecycle order; -1 (no step) for any other text. */
export const timelineStep = (status: string) => (ENGAGEMENT_STATUSES as readonly string[]).indexOf(status);

export interface EngagementTimelineProps {
  status: string;
  labels: EngagementTimelineLabels;
  "data-testid"?: string;
}

export function EngagementTimeline({ status, labels, ...rest }: EngagementTimelineProps) {
  const narrow = useMediaQuery((theme: Theme) => theme.breakpoints.down("sm"));
  return (
    <Stepper
      activeStep={timelineStep(status)}
      orientation={narrow ? "vertical" : "horizontal"}
      alternativeLabel={!narrow}
      data-testid={rest["data-testid"] ?? "engagement-timeline"}
    >
      {ENGAGEMENT_STATUSES.map((step) => (
        <Step key={step}>
          <StepLabel>{labels[step]}</StepLabel>
        </Step>
      ))}
    </Stepper>
  );
}
