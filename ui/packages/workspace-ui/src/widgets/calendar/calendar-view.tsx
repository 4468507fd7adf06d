// The calendar frame: loads the calendar widget the first time it is shown
// and holds its place with a skeleton until then.
import Skeleton from "@mui/material/Skeleton";
import { lazy, Suspense } from "react";

import type { CalendarViewProps } from "./calendar-types";

const CalendarImpl = lazy(() => import("./calendar-impl"));

const DEFAULT_HEIGHT = 480;
const DEFAULT_LOADING_LABEL = "Loading calendar";

export function CalendarSkeleton({ height, label }: { height?: number | string; label?: string }) {
  return (
    <Skeleton
      variant="rectangular"
      role="progressbar"
      aria-label={label ?? DEFAULT_LOADING_LABEL}
      height={height === undefined || height === "auto" ? DEFAULT_HEIGHT : height}
      sx={{ borderRadius: "8px", width: "100%" }}
    />
  );
}

export function CalendarView({ fallback, loadingLabel, ref, ...props }: CalendarViewProps) {
  return (
    <Suspense fallback={fallback ?? <CalendarSkeleton height={props.height} label={loadingLabel} />}>
      <CalendarImpl ref={ref} {...props} />
    </Suspense>
  );
}
