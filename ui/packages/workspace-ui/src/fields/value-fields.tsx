// Text fields for money, percentages and web addresses: each change is
// cleaned before it reaches the caller.
import InputAdornment from "@mui/material/InputAdornment";
import type { ChangeEvent, FocusEventHandler, KeyboardEventHandler, ReactNode } from "react";

import { sanitizeDecimalInput } from "../helpers/money";
import { stripUrlScheme } from "../helpers/website";
import { FormTextField } from "./form-text-field";

interface ValueFieldProps {
  id?: string;
  value: string;
  onChange: (value: string) => void;
  label?: ReactNode;
  helperText?: ReactNode;
  error?: boolean;
  required?: boolean;
  disabled?: boolean;
  fullWidth?: boolean;
  placeholder?: string;
  onBlur?: FocusEventHandler<HTMLInputElement | HTMLTextAreaElement>;
  "aria-label"?: string;
  "aria-labelledby"?: string;
  "aria-describedby"?: string;
}

const ariaOf = (props: ValueFieldProps) => ({
  "aria-label": props["aria-label"],
  "aria-labelledby": props["aria-labelledby"],
  ...(props["aria-describedby"] === undefined ? {} : { "aria-describedby": props["aria-describedby"] }),
});

/** Dollars typed with at most two decimals, a "$" before them. */
export function MoneyField(props: ValueFieldProps) {
  const { onChange, id, value, label, helperText, error, required, disabled, fullWidth, placeholder, onBlur } = props;
  return (
    <FormTextField
      {...{ id, value, label, helperText, error, required, disabled, fullWidth, placeholder, onBlur }}
      inputProps={{ inputMode: "decimal", ...ariaOf(props) }}
      startAdornment={<InputAdornment position="start">$</InputAdornment>}
      onChange={(event: ChangeEvent<HTMLInputElement>) => onChange(sanitizeDecimalInput(event.target.value, 2))}
    />
  );
}

/** A percentage with at most `maxDecimals` decimals, "%" after it. */
export function PercentField(props: ValueFieldProps & { maxDecimals?: number }) {
  const { onChange, maxDecimals = 2, id, value, label, helperText, error, required, disabled, fullWidth, placeholder, onBlur } = props;
  return (
    <FormTextField
      {...{ id, value, label, helperText, error, required, disabled, fullWidth, placeholder, onBlur }}
      inputProps={{ inputMode: "decimal", ...ariaOf(props) }}
      endAdornment={<InputAdornment position="end">%</InputAdornment>}
      onChange={(event: ChangeEvent<HTMLInputElement>) => onChange(sanitizeDecimalInput(event.target.value, maxDecimals))}
    />
  );
}

/** A web address after a fixed "https://"; the value never holds a scheme. */
export function WebsiteField(
  props: ValueFieldProps & {
    autoComplete?: string;
    onFocus?: FocusEventHandler<HTMLInputElement | HTMLTextAreaElement>;
    onKeyDown?: KeyboardEventHandler<HTMLInputElement | HTMLTextAreaElement>;
  },
) {
  const { onChange, autoComplete = "url", onFocus, onKeyDown, id, value, label, helperText, error, required, disabled, fullWidth, placeholder, onBlur } = props;
  return (
    <FormTextField
      {...{ id, value, label, helperText, error, required, disabled, fullWidth, placeholder, onBlur, onFocus, onKeyDown, autoComplete }}
      inputProps={{ inputMode: "url", ...ariaOf(props) }}
      startAdornment={<InputAdornment position="start">https://</InputAdornment>}
      onChange={(event: ChangeEvent<HTMLInputElement>) => onChange(stripUrlScheme(event.target.value))}
    />
  );
}
