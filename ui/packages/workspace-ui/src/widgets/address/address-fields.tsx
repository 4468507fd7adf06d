// The postal address block: street with suggestions, second line, city,
// state and ZIP code, validated whenever a field is left.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Grid from "@mui/material/Grid";
import MenuItem from "@mui/material/MenuItem";
import { useId, useMemo } from "react";

import { FormSelect } from "../../fields/form-select";
import { FormTextField } from "../../fields/form-text-field";
import { visuallyHidden } from "../../theme/themes";
import { applySuggestion, validateAddress, type AddressFormValue, type ValidatedAddress } from "./address-value";
import { SuggestionInput } from "./suggestion-input";
import { US_STATES } from "./us-states";
import { useSuggestions, type FetchSuggestions } from "./use-suggestions";

export interface AddressFieldsLabels {
  street1: string;
  street2: string;
  city: string;
  state: string;
  postalCode: string;
  searchPlaceholder: string;
  searchHint: string;
  noMatches: string;
  suggestionsUnavailable: string;
  statePlaceholder: string;
  requiredError: string;
  stateError: string;
  postalCodeError: string;
}

export interface AddressFieldsProps {
  value: AddressFormValue;
  onChange: (value: AddressFormValue) => void;
  onCommit?: (address: ValidatedAddress) => void;
  fetchSuggestions?: FetchSuggestions;
  labels: AddressFieldsLabels;
  showStreet2?: boolean;
  allowedStateCodes?: readonly string[];
  required?: boolean;
  disabled?: boolean;
  showErrors?: boolean;
  idPrefix?: string;
  autoFocus?: boolean;
}

export function AddressFields({
  value,
  onChange,
  onCommit,
  fetchSuggestions,
  labels,
  showStreet2 = true,
  allowedStateCodes,
  required = false,
  disabled = false,
  showErrors = false,
  idPrefix,
  autoFocus = false,
}: AddressFieldsProps) {
  const generated = useId();
  const prefix = idPrefix ?? generated;
  const lookup = useSuggestions(value.street1, fetchSuggestions);
  const validation = validateAddress(value);
  const errors = showErrors && !validation.success ? validation.errors : {};
  const states = useMemo(
    () => (allowedStateCodes === undefined ? US_STATES : US_STATES.filter((s) => allowedStateCodes.includes(s.code))),
    [allowedStateCodes],
  );

  const set = (field: keyof AddressFormValue, text: string) => onChange({ ...value, [field]: text });
  const commit = () => {
    const result = validateAddress(value);
    if (result.success && onCommit !== undefined) onCommit(result.address);
  };

  const street = value.street1.trim();
  const lastFailed = lookup.failedQuery !== null && lookup.failedQuery === street;
  const lastEmpty = !lookup.loading && lookup.settledQuery === street && lookup.suggestions.length === 0;
  let streetStatus = "";
  if (!lookup.unavailable) streetStatus = lastFailed ? labels.suggestionsUnavailable : lastEmpty ? labels.noMatches : "";
  const streetHelper = errors.street1 !== undefined ? labels.requiredError : lookup.unavailable ? undefined : streetStatus !== "" ? streetStatus : labels.searchHint;
  const zipError = errors.postalCode === "invalid" ? labels.postalCodeError : errors.postalCode === "required" ? labels.requiredError : undefined;
  const stateError = errors.state === "invalid" ? labels.stateError : errors.state === "required" ? labels.requiredError : undefined;

  return (
    <Grid container columns={12} spacing={2}>
      <Grid size={12}>
        <SuggestionInput
          id={`${prefix}-street1`}
          label={labels.street1}
          value={value.street1}
          onChange={(text) => set("street1", text)}
          onSuggestionSelected={(suggestion) => onChange(applySuggestion(value, suggestion))}
          onBlur={commit}
          suggestions={lookup.suggestions}
          loading={lookup.loading}
          placeholder={labels.searchPlaceholder}
          helperText={streetHelper}
          noOptionsText={labels.noMatches}
          error={errors.street1 !== undefined}
          required={required}
          disabled={disabled}
          shouldFocus={autoFocus}
          autoCompleteToken="address-line1"
        />
        <Box role="status" aria-live="polite" sx={visuallyHidden}>
          {lookup.unavailable ? labels.suggestionsUnavailable : streetStatus}
        </Box>
      </Grid>
      {lookup.unavailable && (
        <Grid size={12}>
          <Alert severity="info">{labels.suggestionsUnavailable}</Alert>
        </Grid>
      )}
      {showStreet2 && (
        <Grid size={12}>
          <FormTextField
            id={`${prefix}-street2`}
            label={labels.street2}
            value={value.street2}
            onChange={(event) => set("street2", event.target.value)}
            onBlur={commit}
            disabled={disabled}
            fullWidth
            inputProps={{ autoComplete: "address-line2" }}
          />
        </Grid>
      )}
      <Grid size={{ xs: 12, sm: 6 }}>
        <FormTextField
          id={`${prefix}-city`}
          label={labels.city}
          value={value.city}
          onChange={(event) => set("city", event.target.value)}
          onBlur={commit}
          required={required}
          disabled={disabled}
          error={errors.city !== undefined}
          helperText={errors.city !== undefined ? labels.requiredError : undefined}
          fullWidth
          inputProps={{ autoComplete: "address-level2" }}
        />
      </Grid>
      <Grid size={{ xs: 6, sm: 3 }}>
        <FormSelect<string>
          id={`${prefix}-state`}
          label={labels.state}
          value={value.state}
          displayEmpty
          onChange={(event) => set("state", event.target.value)}
          onBlur={commit}
          required={required}
          disabled={disabled}
          error={stateError !== undefined}
          helperText={stateError}
          fullWidth
          inputProps={{ autoComplete: "address-level1" }}
          renderValue={(code) =>
            code === "" ? (
              <Box component="em" sx={{ color: "text.secondary" }}>
                {labels.statePlaceholder}
              </Box>
            ) : (
              (states.find((s) => s.code === code)?.name ?? code)
            )
          }
        >
          <MenuItem value="">
            <em>{labels.statePlaceholder}</em>
          </MenuItem>
          {states.map((s) => (
            <MenuItem key={s.code} value={s.code}>
              {s.name}
            </MenuItem>
          ))}
        </FormSelect>
      </Grid>
      <Grid size={{ xs: 6, sm: 3 }}>
        <FormTextField
          id={`${prefix}-postal-code`}
          label={labels.postalCode}
          value={value.postalCode}
          onChange={(event) => set("postalCode", event.target.value)}
          onBlur={commit}
          required={required}
          disabled={disabled}
          error={zipError !== undefined}
          helperText={zipError}
          fullWidth
          inputProps={{ autoComplete: "postal-code", inputMode: "numeric" }}
        />
      </Grid>
    </Grid>
  );
}
