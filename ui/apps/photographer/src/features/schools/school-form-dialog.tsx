// "Add School": the name with school suggestions, the address, and a
// single-flight create under one request id per opened form.
import Alert from "@mui/material/Alert";
import Button from "@mui/material/Button";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import Stack from "@mui/material/Stack";
import { AddressFields, EMPTY_ADDRESS, PlaceSearchField, useToast, type AddressFormValue, type AddressSuggestion } from "@lumenfold/workspace-ui";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import type { School } from "./school-record";
import { schoolFormBody, schoolFormState } from "./school-form-rules";
import { addressLabels } from "../profile/address-labels";
import { useBiasedSuggestionFetch } from "../profile/use-suggestion-fetch";
import { UnsupportedRegionAlert } from "./unsupported-region-alert";
import { useCreateSchool } from "./use-schools";

const ADDRESS_ID = "school-form-address";

export interface SchoolFormDialogProps {
  open: boolean;
  onClose: () => void;
  onCreated: (school: School) => void;
}

export function SchoolFormDialog({ open, onClose, onCreated }: SchoolFormDialogProps) {
  return open ? <OpenSchoolForm onClose={onClose} onCreated={onCreated} /> : null;
}

function OpenSchoolForm({ onClose, onCreated }: Omit<SchoolFormDialogProps, "open">) {
  const { t } = useTranslation(["schools", "common", "shared"]);
  const { showToast } = useToast();
  const schoolSuggestions = useBiasedSuggestionFetch("school");
  const addressSuggestions = useBiasedSuggestionFetch();
  const create = useCreateSchool();
  // One id for this opened form: every retry of it is the same request to the service.
  const [requestId] = useState(() => crypto.randomUUID());
  const inFlight = useRef(false);
  const [name, setName] = useState("");
  const [address, setAddress] = useState<AddressFormValue>({ ...EMPTY_ADDRESS });
  const [failed, setFailed] = useState(false);
  const state = schoolFormState(name, address);

  const choosePlace = (suggestion: AddressSuggestion) => {
    if (suggestion.name !== undefined) setName(suggestion.name);
    const { street1, city, state: region, postalCode, latitude, longitude, countryCode } = suggestion.address;
    const next: AddressFormValue = { ...EMPTY_ADDRESS, street1, city, state: region, postalCode };
    if (latitude !== undefined) next.latitude = latitude;
    if (longitude !== undefined) next.longitude = longitude;
    if (countryCode !== undefined) next.countryCode = countryCode;
    setAddress(next);
  };

  const submit = () => {
    if (!state.valid || inFlight.current) return;
    inFlight.current = true;
    setFailed(false);
    create.mutate(schoolFormBody(requestId, name, address), {
      onSuccess: (school) => {
        showToast(t("create.success"), "success");
        onCreated(school);
        onClose();
      },
      onError: () => setFailed(true),
      onSettled: () => {
        inFlight.current = false;
      },
    });
  };

  return (
    <Dialog open onClose={create.isPending ? undefined : onClose} maxWidth="sm" fullWidth>
      <form
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <DialogTitle>{t("create.title")}</DialogTitle>
        <DialogContent>
          <Stack spacing={2} sx={{ pt: 1 }}>
            {failed && <Alert severity="error">{t("create.error")}</Alert>}
            <PlaceSearchField
              id="school-form-name"
              value={name}
              onChange={setName}
              onPlaceSelected={choosePlace}
              fetchSuggestions={schoolSuggestions}
              label={t("form.name")}
              placeholder={t("form.nameSearchPlaceholder")}
              hint={t("form.nameSearchHint")}
              noMatchesText={t("form.nameSearchNoMatches")}
              suggestionsUnavailableText={t("form.nameSearchUnavailable")}
              manualEntryLabel={t("form.nameSearchManualEntry")}
              onManualEntry={() => document.getElementById(`${ADDRESS_ID}-street1`)?.focus()}
              required
              focusOnMount
            />
            <AddressFields
              idPrefix={ADDRESS_ID}
              value={address}
              onChange={setAddress}
              fetchSuggestions={addressSuggestions}
              labels={addressLabels(t, t("common:common.address.searchPlaceholder"))}
              showStreet2={false}
              required
            />
            {state.unsupportedState && (
              <UnsupportedRegionAlert />
            )}
          </Stack>
        </DialogContent>
        <DialogActions>
          <Button onClick={onClose} disabled={create.isPending}>
            {t("form.cancel")}
          </Button>
          <Button type="submit" variant="contained" disabled={!state.valid || create.isPending}>
            {t("form.submit")}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
