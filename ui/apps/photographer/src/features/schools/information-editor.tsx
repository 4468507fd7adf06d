// The school's name and address as a form, saved through the update call.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Stack from "@mui/material/Stack";
import TextField from "@mui/material/TextField";
import { AddressFields, type AddressFormValue } from "@lumenfold/workspace-ui";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { addressLabels } from "../profile/address-labels";
import { formToServiceAddress, serviceAddressToForm } from "../profile/address-conversions";
import { useBiasedSuggestionFetch } from "../profile/use-suggestion-fetch";
import { isSupportedState, type School } from "./school-record";
import { UnsupportedRegionAlert } from "./unsupported-region-alert";
import { useUpdateSchool } from "./use-schools";

export function InformationEditor({ school, onDone }: { school: School; onDone: () => void }) {
  const { t } = useTranslation(["schools", "common", "shared"]);
  const suggestions = useBiasedSuggestionFetch();
  const update = useUpdateSchool(school.id);
  const [name, setName] = useState(school.name);
  const [address, setAddress] = useState<AddressFormValue>(() => serviceAddressToForm(school));
  const [failed, setFailed] = useState(false);
  const next = formToServiceAddress(address);
  const state = address.state.trim();
  const valid = name.trim() !== "" && next !== null && isSupportedState(next.state);

  const save = () => {
    if (!valid || next === null) return;
    const unchanged =
      name.trim() === school.name && next.address === school.address && next.city === school.city && next.state === school.state && next.zipCode === school.zipCode;
    if (unchanged) return onDone();
    const body: Parameters<typeof update.mutate>[0] = { ...next, name: name.trim(), state: next.state as School["state"] };
    setFailed(false);
    update.mutate(body, { onSuccess: onDone, onError: () => setFailed(true) });
  };

  return (
    <Stack spacing={2}>
      {failed && <Alert severity="error">{t("detail.saveError")}</Alert>}
      <TextField
        size="small"
        label={t("form.name")}
        required
        value={name}
        onChange={(event) => setName(event.target.value)}
        error={name.trim() === ""}
      />
      <AddressFields value={address} onChange={setAddress} fetchSuggestions={suggestions} labels={addressLabels(t, t("common:common.address.searchPlaceholder"))} showStreet2={false} required showErrors idPrefix="school-edit-address" />
      {state !== "" && !isSupportedState(state) && (
        <UnsupportedRegionAlert />
      )}
      <Box sx={{ display: "flex", gap: 1, justifyContent: "flex-end" }}>
        <Button onClick={onDone} disabled={update.isPending}>
          {t("form.cancel")}
        </Button>
        <Button variant="contained" onClick={save} disabled={!valid} loading={update.isPending}>
          {t("detail.save")}
        </Button>
      </Box>
    </Stack>
  );
}
