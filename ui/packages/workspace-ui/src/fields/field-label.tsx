// The label above a form field: colour follows the field's state, and a
// required field's asterisk is for the eye only.
import Box from "@mui/material/Box";
import FormLabel from "@mui/material/FormLabel";
import type { ReactNode } from "react";

export interface FieldLabelProps {
  children: ReactNode;
  required?: boolean;
  error?: boolean;
  disabled?: boolean;
  /** The id of the control the label names. */
  htmlFor?: string;
  id?: string;
  /** The colour of a disabled label (text secondary unless told). */
  disabledColor?: "text.secondary" | "text.disabled";
  /** Keeps the label for screen readers only. */
  hidden?: boolean;
}

export function FieldLabel({ children, required, error, disabled, htmlFor, id, disabledColor = "text.secondary", hidden = false }: FieldLabelProps) {
  return (
    <FormLabel
      id={id}
      htmlFor={htmlFor}
      error={error}
      disabled={disabled}
      required={false}
      sx={[
        (theme) => ({
          ...theme.typography.body2,
          fontWeight: 500,
          color: theme.palette.text.primary,
          "&.Mui-focused": { color: theme.palette.primary.main },
          "&.Mui-error": { color: theme.palette.error.main },
          "&.Mui-disabled": { color: disabledColor === "text.disabled" ? theme.palette.text.disabled : theme.palette.text.secondary },
        }),
        // Pixel strings: the number 1 would mean 100 % here.
        hidden && {
          position: "absolute",
          width: "1px",
          height: "1px",
          margin: "-1px",
          padding: 0,
          overflow: "hidden",
          clip: "rect(0 0 0 0)",
          whiteSpace: "nowrap",
          border: 0,
        },
      ]}
    >
      {children}
      {required === true && (
        <Box component="span" aria-hidden="true" sx={{ color: "error.main" }}>
          {" *"}
        </Box>
      )}
    </FormLabel>
  );
}
