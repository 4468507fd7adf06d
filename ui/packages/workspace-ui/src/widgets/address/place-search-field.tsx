// A search field for places: one suggestion input with its lookup, saying
// when nothing matched or lookups are failing, and offering manual entry then.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import type { ReactNode } from "react";

import { visuallyHidden } from "../../theme/themes";
import type { AddressSuggestion } from "./address-value";
import { SuggestionInput } from "./suggestion-input";
import { useSuggestions, type FetchSuggestions } from "./use-suggestions";

export interface PlaceSearchFieldProps {
  value: string;
  onChange: (text: string) => void;
  onPlaceSelected: (suggestion: AddressSuggestion) => void;
  fetchSuggestions?: FetchSuggestions;
  label?: ReactNode;
  placeholder?: string;
  hint?: ReactNode;
  noMatchesText: string;
  suggestionsUnavailableText: string;
  required?: boolean;
  disabled?: boolean;
  focusOnMount?: boolean;
  id?: string;
  manualEntryLabel?: string;
  onManualEntry?: () => void;
}

export function PlaceSearchField({
  value,
  onChange,
  onPlaceSelected,
  fetchSuggestions,
  label,
  placeholder,
  hint,
  noMatchesText,
  suggestionsUnavailableText,
  required,
  disabled,
  focusOnMount,
  id,
  manualEntryLabel,
  onManualEntry,
}: PlaceSearchFieldProps) {
  const lookup = useSuggestions(value, fetchSuggestions);
  const noMatch = !lookup.loading && lookup.settledQuery === value.trim() && lookup.suggestions.length === 0;
  const status = lookup.unavailable ? suggestionsUnavailableText : noMatch ? noMatchesText : "";
  const helperText = status !== "" ? status : hint;
  const offerManual = manualEntryLabel !== undefined && onManualEntry !== undefined && (noMatch || lookup.unavailable);
  return (
    <Box>
      <SuggestionInput
        id={id}
        value={value}
        onChange={onChange}
        onSuggestionSelected={onPlaceSelected}
        suggestions={lookup.suggestions}
        loading={lookup.loading}
        label={label}
        placeholder={placeholder}
        helperText={helperText}
        noOptionsText={noMatchesText}
        required={required}
        disabled={disabled}
        shouldFocus={focusOnMount}
        autoCompleteToken="off"
      />
      <Box role="status" aria-live="polite" sx={visuallyHidden}>
        {status}
      </Box>
      {offerManual && (
        <Button size="small" variant="text" onClick={onManualEntry} sx={{ mt: 0.5 }}>
          {manualEntryLabel}
        </Button>
      )}
    </Box>
  );
}
