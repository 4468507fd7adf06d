// The row above a field's control: label, optional info tip, end adornment.
import Box from "@mui/material/Box";
import Tooltip from "@mui/material/Tooltip";
import type { ReactNode } from "react";

import { InformationCircleIcon } from "../icons/icons";
import { FieldLabel, type FieldLabelProps } from "./field-label";

export interface LabelRowProps extends Omit<FieldLabelProps, "children"> {
  label?: ReactNode;
  tooltipText?: string;
  endAdornment?: ReactNode;
}

export function LabelRow({ label, tooltipText, endAdornment, hidden, ...labelProps }: LabelRowProps) {
  if (label === undefined && tooltipText === undefined && endAdornment === undefined) return null;
  if (hidden === true) return <FieldLabel {...labelProps} hidden>{label}</FieldLabel>;
  return (
    <Box sx={{ display: "flex", alignItems: "center", gap: 0.5, mb: 0.5 }}>
      {label !== undefined && <FieldLabel {...labelProps}>{label}</FieldLabel>}
      {tooltipText !== undefined && (
        <Tooltip title={tooltipText}>
          <Box
            component="span"
            role="button"
            tabIndex={0}
            aria-label={`Info: ${tooltipText}`}
            sx={{ display: "inline-flex", color: "text.secondary", borderRadius: "50%", "&:focus-visible": { outline: 2, outlineColor: "primary.main", outlineStyle: "solid" } }}
          >
            <InformationCircleIcon sx={{ fontSize: 16 }} />
          </Box>
        </Tooltip>
      )}
      {endAdornment !== undefined && <Box sx={{ ml: "auto" }}>{endAdornment}</Box>}
    </Box>
  );
}
