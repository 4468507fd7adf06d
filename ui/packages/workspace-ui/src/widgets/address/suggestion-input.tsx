// A free-text field with a drop-down of the suggestions handed to it, shown
// as they come: the caller's lookup decides what matches.
import Autocomplete from "@mui/material/Autocomplete";
import Box from "@mui/material/Box";
import CircularProgress from "@mui/material/CircularProgress";
import FormControl from "@mui/material/FormControl";
import FormHelperText from "@mui/material/FormHelperText";
import OutlinedInput from "@mui/material/OutlinedInput";
import Typography from "@mui/material/Typography";
import { useEffect, useId, useRef, type ReactNode, type Ref } from "react";

import { FieldLabel } from "../../fields/field-label";
import type { AddressSuggestion } from "./address-value";

function assignRef<T>(ref: Ref<T> | undefined, node: T | null) {
  if (typeof ref === "function") ref(node);
  else if (ref !== null && ref !== undefined) (ref as { current: T | null }).current = node;
}

export interface SuggestionInputProps {
  value: string;
  onChange: (text: string) => void;
  onSuggestionSelected: (suggestion: AddressSuggestion) => void;
  onBlur?: () => void;
  suggestions: AddressSuggestion[];
  loading?: boolean;
  label?: ReactNode;
  placeholder?: string;
  helperText?: ReactNode;
  noOptionsText?: ReactNode;
  error?: boolean;
  required?: boolean;
  disabled?: boolean;
  shouldFocus?: boolean;
  id?: string;
  autoCompleteToken?: string;
}

export function SuggestionInput({
  value,
  onChange,
  onSuggestionSelected,
  onBlur,
  suggestions,
  loading = false,
  label,
  placeholder,
  helperText,
  noOptionsText,
  error = false,
  required = false,
  disabled = false,
  shouldFocus = false,
  id,
  autoCompleteToken,
}: SuggestionInputProps) {
  const generated = useId();
  const fieldId = id ?? generated;
  const helperId = `${fieldId}-helper-text`;
  const inputRef = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    if (!shouldFocus) return undefined;
    const frame = requestAnimationFrame(() => inputRef.current?.focus());
    return () => cancelAnimationFrame(frame);
  }, [shouldFocus]);

  return (
    <FormControl fullWidth error={error} required={required} disabled={disabled} size="small">
      {label !== undefined && (
        <FieldLabel htmlFor={fieldId} required={required} error={error} disabled={disabled} disabledColor="text.disabled">
          {label}
        </FieldLabel>
      )}
      <Autocomplete<AddressSuggestion, false, false, true>
        freeSolo
        disabled={disabled}
        options={suggestions}
        filterOptions={(options) => options}
        getOptionLabel={(option) => (typeof option === "string" ? option : option.label)}
        isOptionEqualToValue={(option, chosen) => typeof chosen !== "string" && option.id === chosen.id}
        inputValue={value}
        value={null}
        noOptionsText={noOptionsText}
        onInputChange={(_event, text, reason) => {
          if (reason === "input" || reason === "clear") onChange(text);
        }}
        onChange={(_event, chosen) => {
          if (chosen !== null && typeof chosen !== "string") onSuggestionSelected(chosen);
        }}
        renderOption={(props, option) => {
          const { key, ...rest } = props as typeof props & { key: string };
          return (
            <Box component="li" key={key} {...rest} sx={{ flexDirection: "column", alignItems: "flex-start !important" }}>
              <Typography variant="body2">{option.label}</Typography>
              {option.secondary !== undefined && option.secondary !== "" && (
                <Typography variant="caption" color="text.secondary">
                  {option.secondary}
                </Typography>
              )}
            </Box>
          );
        }}
        renderInput={(params) => {
          const { ref: htmlRef, ...htmlInput } = params.slotProps.htmlInput as typeof params.slotProps.htmlInput & { ref?: Ref<HTMLInputElement> };
          return (
            <OutlinedInput
              ref={params.slotProps.input.ref}
              fullWidth
              notched={false}
              size="small"
              placeholder={placeholder}
              error={error}
              disabled={disabled}
              inputRef={(node: HTMLInputElement | null) => {
                inputRef.current = node;
                assignRef(htmlRef, node);
              }}
              onBlur={onBlur}
              className={params.slotProps.input.className}
              onMouseDown={params.slotProps.input.onMouseDown}
              endAdornment={loading ? <CircularProgress size={16} sx={{ mr: 1 }} /> : undefined}
              inputProps={{
                ...htmlInput,
                id: fieldId,
                autoComplete: autoCompleteToken,
                "aria-describedby": helperText === undefined ? undefined : helperId,
              }}
            />
          );
        }}
      />
      {helperText !== undefined && helperText !== null && <FormHelperText id={helperId}>{helperText}</FormHelperText>}
    </FormControl>
  );
}
