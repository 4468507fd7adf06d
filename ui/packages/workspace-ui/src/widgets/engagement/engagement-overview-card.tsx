// The head of an engagement page: school, banner, status timeline, actions
// and the picture days.
import Box from "@mui/material/Box";
import Divider from "@mui/material/Divider";
import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import type { ReactNode } from "react";

import type { DateRangeLike } from "./date-range-text";
import { EngagementTimeline, type EngagementTimelineLabels } from "./engagement-timeline";
import { PictureDaysCard, type PictureDaysLabels, type PictureDaysStatus } from "./picture-days-card";

export interface EngagementOverviewCardProps {
  schoolName?: ReactNode;
  headerRight?: ReactNode;
  banner?: ReactNode;
  status: string;
  timelineLabels: EngagementTimelineLabels;
  pictureDayDates?: readonly DateRangeLike[];
  makeupDates?: readonly DateRangeLike[];
  locale?: string;
  pictureDayLabels?: PictureDaysLabels;
  pictureDayAction?: ReactNode;
  pictureDayStatus?: PictureDaysStatus;
  actions?: ReactNode;
}

export function EngagementOverviewCard({
  schoolName,
  headerRight,
  banner,
  status,
  timelineLabels,
  pictureDayDates,
  makeupDates,
  locale,
  pictureDayLabels,
  pictureDayAction,
  pictureDayStatus,
  actions,
}: EngagementOverviewCardProps) {
  const header = schoolName !== undefined || headerRight !== undefined;
  const above = header || banner !== undefined;
  return (
    <Paper sx={{ p: 3 }}>
      {header && (
        <Box sx={{ display: "flex", alignItems: "center", gap: 2, flexWrap: "wrap" }}>
          {schoolName !== undefined && (
            <Typography variant="h5" component="h1" sx={{ fontWeight: 600 }}>
              {schoolName}
            </Typography>
          )}
          {headerRight !== undefined && <Box sx={{ ml: "auto" }}>{headerRight}</Box>}
        </Box>
      )}
      {banner !== undefined && <Box sx={{ mt: header ? 2 : 0 }}>{banner}</Box>}
      <Box sx={{ mt: above ? 6 : 0, mb: 3 }}>
        <EngagementTimeline status={status} labels={timelineLabels} data-testid="engagement-overview-timeline" />
      </Box>
      {actions !== undefined && <Box sx={{ display: "flex", flexWrap: "wrap", gap: 1 }}>{actions}</Box>}
      {pictureDayDates !== undefined && pictureDayLabels !== undefined && locale !== undefined && (
        <>
          <Divider sx={{ my: 3 }} />
          <PictureDaysCard
            embedded
            pictureDayDates={pictureDayDates}
            makeupDates={makeupDates}
            locale={locale}
            labels={pictureDayLabels}
            action={pictureDayAction}
            status={pictureDayStatus}
          />
        </>
      )}
    </Paper>
  );
}
