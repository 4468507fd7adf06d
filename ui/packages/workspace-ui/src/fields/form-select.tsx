// A labelled select: the same label row as the text field, the label able to
// stay for screen readers only.
import FormControl from "@mui/material/FormControl";
import FormHelperText from "@mui/material/FormHelperText";
import OutlinedInput from "@mui/material/OutlinedInput";
import Select, { type SelectProps } from "@mui/material/Select";
import { useId, type ReactNode } from "react";

import { LabelRow } from "./label-row";

export type FormSelectProps<T> = Omit<SelectProps<T>, "label" | "input" | "labelId" | "variant"> & {
  label?: ReactNode;
  helperText?: ReactNode;
  tooltipText?: string;
  labelHidden?: boolean;
};

export function FormSelect<T>({ id, label, helperText, tooltipText, labelHidden = false, error, required, fullWidth, disabled, size = "small", ...selectRest }: FormSelectProps<T>) {
  const generated = useId();
  const fieldId = id ?? generated;
  const labelId = `${fieldId}-label`;
  const helperId = `${fieldId}-helper-text`;
  return (
    <FormControl error={error} required={required} fullWidth={fullWidth} disabled={disabled} size={size}>
      <LabelRow
        label={label}
        tooltipText={tooltipText}
        id={labelId}
        required={required}
        error={error}
        disabled={disabled}
        disabledColor="text.disabled"
        hidden={labelHidden}
      />
      <Select<T>
        id={fieldId}
        labelId={labelId}
        size={size}
        input={<OutlinedInput notched={false} />}
        {...selectRest}
        inputProps={{ ...selectRest.inputProps, ...(helperText === undefined ? {} : { "aria-describedby": helperId }) }}
      />
      {helperText !== undefined && <FormHelperText id={helperId}>{helperText}</FormHelperText>}
    </FormControl>
  );
}
