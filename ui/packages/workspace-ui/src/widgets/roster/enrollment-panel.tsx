// The engagement's enrollment card: the summary with the parents' link,
// copied to the clipboard on request.
import Divider from "@mui/material/Divider";
import type { ReactNode } from "react";

import { useToast } from "../../components/toast";
import { SectionCard } from "../../frames/sections";
import { UsersIcon } from "../../icons/icons";
import { enrollmentLink, parentBaseUrl } from "./enrollment-link";
import { EnrollmentSummary, type EnrollmentSummaryLabels } from "./enrollment-summary";
import type { EnrollmentLike } from "./roster-view";

export interface EnrollmentPanelLabels extends EnrollmentSummaryLabels {
  title: string;
  description: string;
  linkCopiedToast: string;
}

export interface EnrollmentPanelProps {
  enrollmentCode: string;
  enrollments: readonly EnrollmentLike[];
  rosterTotal: number | null;
  isLoading?: boolean;
  parentBaseUrlOverride?: string | null;
  currentOrigin: string;
  labels: EnrollmentPanelLabels;
  children?: ReactNode;
}

export function EnrollmentPanel({
  enrollmentCode,
  enrollments,
  rosterTotal,
  isLoading,
  parentBaseUrlOverride,
  currentOrigin,
  labels,
  children,
}: EnrollmentPanelProps) {
  const { showToast } = useToast();
  const link = enrollmentLink(parentBaseUrl(currentOrigin, parentBaseUrlOverride), enrollmentCode);
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  const copy = () => {
    // A refused clipboard write says nothing: the link stays on screen to copy by hand.
    Promise.resolve()
      .then(() => clipboard?.writeText(link))
      .then(
        () => showToast(labels.linkCopiedToast, "success"),
        () => undefined,
      );
  };
  return (
    <SectionCard icon={<UsersIcon />} title={labels.title} description={labels.description}>
      <EnrollmentSummary
        enrollments={enrollments}
        rosterTotal={rosterTotal}
        isLoading={isLoading}
        enrollmentLink={link}
        onCopyLink={clipboard === undefined ? undefined : copy}
        labels={labels}
      />
      {children !== undefined && (
        <>
          <Divider sx={{ mt: 3, mb: 2 }} />
          {children}
        </>
      )}
    </SectionCard>
  );
}
