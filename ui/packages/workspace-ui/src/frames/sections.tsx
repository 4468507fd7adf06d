// Section frames of a screen: a card with icon and title, a setting panel,
// a plain titled section, and the small info tip beside a title.
import Box from "@mui/material/Box";
import IconButton from "@mui/material/IconButton";
import Paper from "@mui/material/Paper";
import Tooltip from "@mui/material/Tooltip";
import Typography from "@mui/material/Typography";
import { useId, type ReactNode } from "react";

import { InformationCircleIcon } from "../icons/icons";

/** A small icon button whose tooltip also describes it. */
export function InfoTip({ label, title }: { label: string; title: ReactNode }) {
  return (
    <Tooltip title={title} placement="top" describeChild>
      <IconButton size="small" aria-label={label} sx={{ color: "text.secondary" }}>
        <InformationCircleIcon fontSize="small" />
      </IconButton>
    </Tooltip>
  );
}

export interface SectionCardProps {
  icon?: ReactNode;
  title: ReactNode;
  action?: ReactNode;
  description?: ReactNode;
  descriptionDisplay?: "tooltip" | "text";
  /** The info tip's label when the description shows as a tooltip. */
  descriptionLabel?: string;
  id?: string;
  children?: ReactNode;
}

export function SectionCard({ icon, title, action, description, descriptionDisplay = "tooltip", descriptionLabel, id, children }: SectionCardProps) {
  const titleId = useId();
  const asTip = typeof description === "string" && descriptionDisplay === "tooltip";
  const shownDescription = description !== undefined && !asTip;
  const below = shownDescription ? 1 : children !== undefined ? 3 : 0;
  return (
    <Paper component="section" id={id} aria-labelledby={titleId} sx={{ p: 3 }}>
      <Box sx={{ display: "flex", alignItems: "center", gap: 1, mb: below }}>
        {icon !== undefined && <Box sx={{ display: "inline-flex", color: "text.secondary", "& svg": { fontSize: 20 } }}>{icon}</Box>}
        <Typography id={titleId} variant="h6" component="h2" sx={{ fontWeight: 600 }}>
          {title}
        </Typography>
        {asTip && <InfoTip label={descriptionLabel ?? description} title={description} />}
        {action !== undefined && <Box sx={{ ml: "auto" }}>{action}</Box>}
      </Box>
      {shownDescription && (
        <Typography variant="body2" color="text.secondary" component="div" sx={{ mb: children !== undefined ? 3 : 0 }}>
          {description}
        </Typography>
      )}
      {children}
    </Paper>
  );
}

export interface SettingPanelProps {
  title: ReactNode;
  description?: ReactNode;
  headerAction?: ReactNode;
  layout?: "inline" | "stacked";
  children?: ReactNode;
}

export function SettingPanel({ title, description, headerAction, layout = "inline", children }: SettingPanelProps) {
  const titleId = useId();
  const inline = layout === "inline";
  return (
    <Paper
      component="section"
      aria-labelledby={titleId}
      sx={{
        p: 3,
        display: "flex",
        flexDirection: inline ? { xs: "column", md: "row" } : "column",
        alignItems: inline ? { xs: "stretch", md: "center" } : "stretch",
        gap: inline ? { xs: 2, md: 4 } : 2,
      }}
    >
      <Box sx={{ flex: 1, minWidth: 0 }}>
        <Typography id={titleId} variant="h6" component="h2" sx={{ fontWeight: 600 }}>
          {title}
        </Typography>
        {description !== undefined && (
          <Typography variant="body2" color="text.secondary" component="div">
            {description}
          </Typography>
        )}
        {headerAction !== undefined && <Box sx={{ mt: 1 }}>{headerAction}</Box>}
      </Box>
      {children !== undefined && <Box sx={{ flex: "0 0 auto" }}>{children}</Box>}
    </Paper>
  );
}

export function FormSection({ title, description, children }: { title: ReactNode; description?: ReactNode; children?: ReactNode }) {
  const titleId = useId();
  return (
    <Box component="section" aria-labelledby={titleId}>
      <Typography id={titleId} variant="h6" component="h2" sx={{ mb: description !== undefined ? 0.5 : 1 }}>
        {title}
      </Typography>
      {description !== undefined && (
        <Typography variant="body2" color="text.secondary" component="div" sx={{ mb: 2 }}>
          {description}
        </Typography>
      )}
      {children}
    </Box>
  );
}
