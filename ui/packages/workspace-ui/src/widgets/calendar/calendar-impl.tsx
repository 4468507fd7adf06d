// The calendar widget behind the lazy frame. This module is the frame's one
// entry to it: the scheduling screens replace its body with the full
// month, week and day grids.
import Box from "@mui/material/Box";
import { useImperativeHandle } from "react";

import type { CalendarImplProps } from "./calendar-types";

export default function CalendarImpl({ height = "auto", ref }: CalendarImplProps) {
  useImperativeHandle(ref, () => ({ goToDate: () => undefined }));
  return <Box data-testid="calendar-impl" sx={{ height: height === "auto" ? undefined : height }} />;
}
