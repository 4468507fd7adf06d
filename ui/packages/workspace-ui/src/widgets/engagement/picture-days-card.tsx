// The engagement's picture and make-up days as a grid of tiles in time order.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { useMemo, type ReactNode } from "react";

import { SectionCard } from "../../frames/sections";
import { CalendarDaysIcon, CheckCircleIcon, ExclamationTriangleIcon } from "../../icons/icons";
import { compareRangeStarts, type DateRangeLike } from "./date-range-text";
import { DateRangeTile, type ShootDayKind } from "./date-range-tile";

export interface PictureDaysLabels {
  title: string;
  empty: string;
  pictureDay: string;
  makeup: string;
}

export interface PictureDaysStatus {
  kind: string;
  label: string;
}

export interface PictureDaysCardProps {
  pictureDayDates: readonly DateRangeLike[];
  makeupDates?: readonly DateRangeLike[];
  locale: string;
  labels: PictureDaysLabels;
  action?: ReactNode;
  status?: PictureDaysStatus;
  embedded?: boolean;
}

interface Day {
  range: DateRangeLike;
  kind: ShootDayKind;
}

/**
 * Picture and make-up days together, ordered by when they start. Start texts
 * in different offsets ("…T09:00-05:00" and "…T13:00Z") do not sort as text.
 */
export function orderShootDays(pictureDayDates: readonly DateRangeLike[], makeupDates: readonly DateRangeLike[]): Day[] {
  const days: Day[] = [
    ...pictureDayDates.map((range) => ({ range, kind: "pictureDay" as const })),
    ...makeupDates.map((range) => ({ range, kind: "makeup" as const })),
  ];
  return days.sort((a, b) => compareRangeStarts(a.range, b.range));
}

function StatusLine({ status }: { status: PictureDaysStatus }) {
  return (
    <Box sx={{ display: "flex", alignItems: "center", gap: 0.75 }}>
      {status.kind === "confirmed" ? <CheckCircleIcon fontSize="small" color="success" /> : <ExclamationTriangleIcon fontSize="small" color="warning" />}
      <Typography variant="body2" color="text.secondary">
        {status.label}
      </Typography>
    </Box>
  );
}

export function PictureDaysCard({ pictureDayDates, makeupDates = [], locale, labels, action, status, embedded = false }: PictureDaysCardProps) {
  const days = useMemo(() => orderShootDays(pictureDayDates, makeupDates), [pictureDayDates, makeupDates]);
  const right = action !== undefined ? action : status !== undefined ? <StatusLine status={status} /> : undefined;
  const body =
    pictureDayDates.length === 0 ? (
      <Typography variant="body2" color="text.secondary">
        {labels.empty}
      </Typography>
    ) : (
      <Box sx={{ display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(180px, 1fr))", gap: 1.5 }} data-testid="picture-days-grid">
        {days.map((day, index) => (
          <DateRangeTile
            key={`${day.kind}-${index}-${day.range.start}`}
            range={day.range}
            kind={day.kind}
            kindLabel={day.kind === "makeup" ? labels.makeup : labels.pictureDay}
            locale={locale}
          />
        ))}
      </Box>
    );
  if (!embedded) {
    return (
      <SectionCard icon={<CalendarDaysIcon />} title={labels.title} action={right}>
        {body}
      </SectionCard>
    );
  }
  return (
    <Box component="section" aria-label={labels.title}>
      <Box sx={{ display: "flex", alignItems: "center", gap: 1, mb: 2 }}>
        <CalendarDaysIcon sx={{ color: "text.secondary", fontSize: 20 }} />
        <Typography variant="h6" component="h2" sx={{ fontWeight: 600 }}>
          {labels.title}
        </Typography>
        {right !== undefined && <Box sx={{ ml: "auto" }}>{right}</Box>}
      </Box>
      {body}
    </Box>
  );
}
