// Enrollment counts against the roster, and the parents' enrollment link.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import CircularProgress from "@mui/material/CircularProgress";
import Grid from "@mui/material/Grid";
import LinearProgress from "@mui/material/LinearProgress";
import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import type { ReactNode } from "react";

import { ClipboardDocumentIcon } from "../../icons/icons";
import { enrollmentCounts } from "./enrollment-link";
import type { EnrollmentLike } from "./roster-view";

export interface EnrollmentSummaryLabels {
  totalEnrollments: string;
  totalStudents: string;
  photoConsent: string;
  registered: string;
  unregistered: string;
  allRegistered: string;
  enrollmentLinkLabel: string;
  copyLink: string;
}

export interface EnrollmentSummaryProps {
  enrollments: readonly EnrollmentLike[];
  rosterTotal: number | null;
  isLoading?: boolean;
  enrollmentLink: string;
  onCopyLink?: () => void;
  labels: EnrollmentSummaryLabels;
}

function CountTile({ label, value }: { label: string; value: ReactNode }) {
  return (
    <Grid size={{ xs: 6, md: 3 }}>
      <Paper variant="outlined" sx={(theme) => ({ p: 2, height: "100%", bgcolor: theme.tokens.color.surface.nested })}>
        <Typography variant="caption" color="text.secondary" component="div">
          {label}
        </Typography>
        <Typography variant="h5" component="p">
          {value}
        </Typography>
      </Paper>
    </Grid>
  );
}

export function EnrollmentSummary({ enrollments, rosterTotal, isLoading = false, enrollmentLink, onCopyLink, labels }: EnrollmentSummaryProps) {
  if (isLoading) {
    return (
      <Box sx={{ display: "flex", justifyContent: "center", py: 3 }}>
        <CircularProgress size={24} />
      </Box>
    );
  }
  const counts = enrollmentCounts(enrollments, rosterTotal);
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      {counts.roster !== null && rosterTotal !== null && (
        <Box>
          <Box sx={{ display: "flex", justifyContent: "space-between", gap: 2, mb: 0.5 }}>
            <Typography variant="body2" data-testid="enrollment-registration-line">
              {counts.roster.allRegistered
                ? labels.allRegistered
                : `${labels.registered}: ${counts.students} / ${rosterTotal} (${labels.unregistered}: ${counts.roster.unregistered})`}
            </Typography>
            <Typography variant="body2" color="text.secondary">{`${counts.roster.registeredPercent}%`}</Typography>
          </Box>
          <LinearProgress
            variant="determinate"
            value={Math.min(counts.roster.registeredPercent, 100)}
            aria-label={labels.registered}
          />
        </Box>
      )}
      <Grid container spacing={2}>
        <CountTile label={labels.totalEnrollments} value={counts.enrollments} />
        <CountTile label={labels.totalStudents} value={counts.students} />
        <CountTile label={labels.photoConsent} value={counts.photoConsentText} />
      </Grid>
      <Box>
        <Typography variant="body2" sx={{ fontWeight: 500, mb: 0.5 }}>
          {labels.enrollmentLinkLabel}
        </Typography>
        <Box sx={(theme) => ({ display: "flex", alignItems: "center", gap: 1, p: 1, borderRadius: 1, bgcolor: theme.tokens.color.surface.sunken })}>
          <Typography
            variant="body2"
            data-testid="enrollment-link"
            sx={{ fontFamily: "monospace", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", flex: 1, minWidth: 0 }}
          >
            {enrollmentLink}
          </Typography>
          {onCopyLink !== undefined && (
            <Button size="small" variant="contained" startIcon={<ClipboardDocumentIcon fontSize="small" />} onClick={onCopyLink}>
              {labels.copyLink}
            </Button>
          )}
        </Box>
      </Box>
    </Box>
  );
}
