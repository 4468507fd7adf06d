// A labelled text input: the label row above the toolkit's outlined input,
// helper text below, and an empty field marked so its outline can show it.
import FormControl from "@mui/material/FormControl";
import FormHelperText from "@mui/material/FormHelperText";
import OutlinedInput, { type OutlinedInputProps } from "@mui/material/OutlinedInput";
import { useId, type ReactNode } from "react";

import { LabelRow } from "./label-row";

export interface FormTextFieldProps extends Omit<OutlinedInputProps, "label" | "notched" | "size"> {
  label?: ReactNode;
  helperText?: ReactNode;
  tooltipText?: string;
  labelEndAdornment?: ReactNode;
  size?: "small" | "medium";
}

export const EMPTY_FIELD_CLASS = "Lumenfold-empty";

export const isEmptyValue = (value: unknown) => value === undefined || value === null || value === "";

export function FormTextField({
  id,
  label,
  helperText,
  tooltipText,
  labelEndAdornment,
  error,
  required,
  fullWidth,
  disabled,
  size = "small",
  value,
  className,
  inputProps,
  ...inputRest
}: FormTextFieldProps) {
  const generated = useId();
  const fieldId = id ?? generated;
  const helperId = `${fieldId}-helper-text`;
  const classes = [className, isEmptyValue(value) ? EMPTY_FIELD_CLASS : undefined].filter(Boolean).join(" ");
  return (
    <FormControl error={error} required={required} fullWidth={fullWidth} disabled={disabled} size={size}>
      <LabelRow label={label} tooltipText={tooltipText} endAdornment={labelEndAdornment} htmlFor={fieldId} required={required} error={error} disabled={disabled} />
      <OutlinedInput
        id={fieldId}
        value={value}
        notched={false}
        size={size}
        className={classes === "" ? undefined : classes}
        data-testid="text-field-root"
        inputProps={{ ...inputProps, "aria-describedby": helperText === undefined ? inputProps?.["aria-describedby"] : helperId }}
        {...inputRest}
      />
      {helperText !== undefined && <FormHelperText id={helperId}>{helperText}</FormHelperText>}
    </FormControl>
  );
}
