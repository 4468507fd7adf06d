// An outlined callout in one of three tones: icon, titled body and actions.
import Box from "@mui/material/Box";
import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import type { Theme } from "@mui/material/styles";
import type { ReactNode } from "react";

import { emphasisColor } from "../../theme/themes";

export type CalloutTone = "success" | "warning" | "neutral";

export interface StatusCalloutProps {
  tone: CalloutTone;
  icon: ReactNode;
  title: ReactNode;
  aside?: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
  align?: "center" | "top";
}

const toneColor = (theme: Theme, tone: CalloutTone) =>
  tone === "success" ? theme.palette.success.main : tone === "warning" ? emphasisColor(theme, "warning") : theme.palette.text.secondary;

export function StatusCallout({ tone, icon, title, aside, children, actions, align = "center" }: StatusCalloutProps) {
  const top = align === "top";
  return (
    <Paper variant="outlined" data-tone={tone} sx={{ p: 2, display: "flex", gap: 2, alignItems: top ? "flex-start" : "center" }}>
      <Box sx={(theme) => ({ display: "inline-flex", color: toneColor(theme, tone), mt: top ? "4px" : 0, flex: "0 0 auto" })}>{icon}</Box>
      <Box sx={{ flex: 1, minWidth: 0 }}>
        <Box sx={{ display: "flex", flexWrap: "wrap", alignItems: "baseline", columnGap: 1.5, rowGap: 0.5 }}>
          <Typography variant="body2" component="div" sx={(theme) => ({ fontWeight: 600, color: toneColor(theme, tone) })}>
            {title}
          </Typography>
          {aside !== undefined && aside !== null && (
            <Typography variant="body2" component="div" color="text.secondary">
              {aside}
            </Typography>
          )}
        </Box>
        {children}
      </Box>
      {actions !== undefined && actions !== null && <Box sx={{ display: "flex", gap: 1, flex: "0 0 auto", alignItems: "center" }}>{actions}</Box>}
    </Paper>
  );
}
