import { useApiClient } from "@lumenfold/api-client";
import { AddressFields, FormTextField, WebsiteField } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Collapse from "@mui/material/Collapse";
import Typography from "@mui/material/Typography";
import { useQueryClient } from "@tanstack/react-query";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";

import { addressLabels } from "../profile/address-labels";
import { makeSuggestionFetch } from "../profile/address-suggestions";
import { formatPhone } from "../profile/phone";
import { businessStepErrors, businessStepFormOf, businessStepPatch, type BusinessStepForm } from "./business-patch";
import { StepActions } from "./step-actions";
import type { StepProps } from "./step-props";
import type { EnteredNames } from "./steps";

export function BusinessStep({ profile, entered, saveAndContinue }: StepProps & { entered: EnteredNames | null }) {
  const { t } = useTranslation("common");
  const client = useApiClient();
  const queryClient = useQueryClient();
  const fetchSuggestions = useMemo(() => makeSuggestionFetch(client, queryClient), [client, queryClient]);
  const [form, setForm] = useState<BusinessStepForm>(() => businessStepFormOf(profile));
  const [advanced, setAdvanced] = useState(() => form.dba !== "");
  const [attempted, setAttempted] = useState(false);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const set = <K extends keyof BusinessStepForm>(key: K, value: BusinessStepForm[K]) => setForm((previous) => ({ ...previous, [key]: value }));
  const errors = businessStepErrors(form);
  const show = (flag: boolean) => attempted && flag;

  const submit = async () => {
    setAttempted(true);
    setFailed(false);
    const patch = businessStepPatch(profile, entered, form);
    if (patch === null) return;
    setSaving(true);
    const saved = await saveAndContinue(patch);
    setSaving(false);
    setFailed(!saved);
  };

  return (
    <Box
      component="form"
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
      sx={{ display: "flex", flexDirection: "column", gap: 2 }}
    >
      <Typography variant="h5" component="h2">
        {t("onboarding.business.title")}
      </Typography>
      <FormTextField
        id="onboarding-legal-name"
        label={t("onboarding.business.legalName")}
        value={form.legalName}
        onChange={(event) => set("legalName", event.target.value)}
        placeholder={t("onboarding.business.legalNamePlaceholder")}
        autoComplete="organization"
        autoFocus
        required
        fullWidth
        error={show(errors.legalName)}
        helperText={show(errors.legalName) ? t("onboarding.required") : t("onboarding.business.legalNameHint")}
      />
      <Box sx={{ display: "grid", gridTemplateColumns: { xs: "1fr", sm: "1fr 1fr" }, gap: 2 }}>
        <FormTextField
          id="onboarding-signing-name"
          label={t("onboarding.business.signingName")}
          value={form.signingName}
          onChange={(event) => set("signingName", event.target.value)}
          autoComplete="name"
          required
          fullWidth
          error={show(errors.signingName)}
          helperText={show(errors.signingName) ? t("onboarding.required") : t("onboarding.business.signingHint")}
        />
        <FormTextField
          id="onboarding-signing-title"
          label={t("onboarding.business.signingTitle")}
          value={form.signingTitle}
          onChange={(event) => set("signingTitle", event.target.value)}
          placeholder={t("onboarding.business.signingTitlePlaceholder")}
          autoComplete="organization-title"
          required
          fullWidth
          error={show(errors.signingTitle)}
          helperText={show(errors.signingTitle) ? t("onboarding.required") : undefined}
        />
      </Box>
      <FormTextField
        id="onboarding-phone"
        label={t("onboarding.business.phone")}
        value={form.phone}
        onChange={(event) => set("phone", event.target.value)}
        onBlur={() => set("phone", formatPhone(form.phone))}
        autoComplete="tel"
        inputProps={{ inputMode: "tel" }}
        fullWidth
        error={show(errors.phone)}
        helperText={show(errors.phone) ? t("onboarding.business.phoneInvalid") : undefined}
      />
      <WebsiteField
        id="onboarding-website"
        label={t("onboarding.business.website")}
        value={form.website}
        onChange={(value: string) => set("website", value)}
        placeholder={t("onboarding.business.websitePlaceholder")}
        fullWidth
        error={show(errors.website)}
        helperText={show(errors.website) ? t("onboarding.business.websiteInvalid") : undefined}
      />
      <AddressFields
        idPrefix="onboarding-address"
        value={form.address}
        onChange={(value) => set("address", value)}
        fetchSuggestions={fetchSuggestions}
        labels={addressLabels(t, t("common.address.searchPlaceholder"))}
        required
        showErrors={attempted}
      />
      <Box>
        <Button size="small" variant="text" aria-expanded={advanced} aria-controls="onboarding-advanced" onClick={() => setAdvanced((open) => !open)}>
          {t("onboarding.business.advanced")}
        </Button>
        <Collapse in={advanced} id="onboarding-advanced">
          <Box sx={{ pt: 2 }}>
            <FormTextField
              id="onboarding-dba"
              label={t("onboarding.business.dba")}
              value={form.dba}
              onChange={(event) => set("dba", event.target.value)}
              fullWidth
              helperText={t("onboarding.business.dbaHint")}
            />
          </Box>
        </Collapse>
      </Box>
      <StepActions saving={saving} failed={failed} />
    </Box>
  );
}
