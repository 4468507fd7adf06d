// The school's name and address as a form, saved through the update call.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Link from "@mui/material/Link";
import Stack from "@mui/material/Stack";
import TextField from "@mui/material/TextField";
import { AddressFields, validateAddress, type AddressFormValue } from "@lumenfold/workspace-ui";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { isSupportedState, type School } from "./school-record";
import { usePlaceSuggestions } from "./school-suggestions";
import { useAddressLabels } from "./use-address-labels";
import { useUpdateSchool } from "./use-schools";

function formValue(school: School): AddressFormValue {
  const value: AddressFormValue = { street1: school.address, street2: "", city: school.city, state: school.state, postalCode: school.zipCode };
  if (school.latitude !== undefined) value.latitude = school.latitude;
  if (school.longitude !== undefined) value.longitude = school.longitude;
  if (school.countryCode !== undefined) value.countryCode = school.countryCode;
  return value;
}

export function InformationEditor({ school, onDone }: { school: School; onDone: () => void }) {
  const { t } = useTranslation(["schools", "common"]);
  const labels = useAddressLabels();
  const suggestions = usePlaceSuggestions("address");
  const update = useUpdateSchool(school.id);
  const [name, setName] = useState(school.name);
  const [address, setAddress] = useState(() => formValue(school));
  const [failed, setFailed] = useState(false);
  const validated = validateAddress(address);
  const state = address.state.trim();
  const valid = name.trim() !== "" && validated.success && isSupportedState(validated.address.state);

  const save = () => {
    if (!valid || !validated.success) return;
    const next = validated.address;
    const unchanged =
      name.trim() === school.name && next.street1 === school.address && next.city === school.city && next.state === school.state && next.postalCode === school.zipCode;
    if (unchanged) return onDone();
    const body: Parameters<typeof update.mutate>[0] = {
      name: name.trim(),
      address: next.street1,
      city: next.city,
      state: next.state as School["state"],
      zipCode: next.postalCode,
    };
    if (next.latitude !== undefined) body.latitude = next.latitude;
    if (next.longitude !== undefined) body.longitude = next.longitude;
    if (next.countryCode !== undefined) body.countryCode = next.countryCode;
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
      <AddressFields value={address} onChange={setAddress} fetchSuggestions={suggestions} labels={labels} showStreet2={false} required showErrors idPrefix="school-edit-address" />
      {state !== "" && !isSupportedState(state) && (
        <Alert severity="warning">
          <strong>{t("form.validation.unsupportedRegionTitle")}</strong> {t("form.validation.unsupportedRegionBody")}{" "}
          <Link href={t("form.validation.unsupportedRegionContactCta")}>{t("common:common.unsupportedRegion.contactCta")}</Link>
        </Alert>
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
