// The studio's legal and public names, contact details, address and the
// person who signs for it.
import { useApiClient } from "@lumenfold/api-client";
import {
  AddressFields,
  BuildingOfficeIcon,
  FormTextField,
  isValidWebsite,
  stripUrlScheme,
  WebsiteField,
  type PhotographerProfile,
} from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import { useQueryClient } from "@tanstack/react-query";
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";

import { addressLabels } from "../address-labels";
import { makeSuggestionFetch } from "../address-suggestions";
import { dbaOf } from "../business-name";
import { addressLines, businessFormOf, businessPatch, type BusinessForm } from "../business-patch";
import { formatPhone } from "../phone";
import { EditableSection, ViewValue } from "./editable-section";
import { useSectionEditing } from "./use-section-editing";

export function BusinessSection({ profile }: { profile: PhotographerProfile }) {
  const { t } = useTranslation("common");
  const client = useApiClient();
  const queryClient = useQueryClient();
  const fetchSuggestions = useMemo(() => makeSuggestionFetch(client, queryClient), [client, queryClient]);
  const { editing, setEditing, saving, save } = useSectionEditing();
  const [form, setForm] = useState<BusinessForm>(() => businessFormOf(profile));
  const [websiteLeft, setWebsiteLeft] = useState(false);
  const patch = editing ? businessPatch(profile, form) : null;
  const set = <K extends keyof BusinessForm>(key: K, value: BusinessForm[K]) => setForm((previous) => ({ ...previous, [key]: value }));

  const addressTouched = [form.address.street1, form.address.street2, form.address.city, form.address.state, form.address.postalCode].some((part) => part.trim() !== "");
  const websiteInvalid = websiteLeft && form.website.trim() !== "" && !isValidWebsite(form.website);
  const legalBlank = form.legalName.trim() === "";

  const lines = addressLines(profile.businessAddress);
  const authority = profile.signingAuthority;

  return (
    <EditableSection
      icon={<BuildingOfficeIcon />}
      title={t("profileSettings.business.title")}
      description={t("profileSettings.business.description")}
      editing={editing}
      saving={saving}
      canSave={patch !== null}
      onEdit={() => {
        setForm(businessFormOf(profile));
        setWebsiteLeft(false);
        setEditing(true);
      }}
      onCancel={() => setEditing(false)}
      onSave={() => save(patch)}
      view={
        <Box component="dl" sx={{ m: 0 }}>
          <ViewValue label={t("profileSettings.business.legalName")} value={profile.legalBusinessName ?? ""} />
          <ViewValue label={t("profileSettings.business.dba")} value={dbaOf(profile)} />
          <ViewValue label={t("profileSettings.business.signingAuthority")} value={authority === undefined ? "" : `${authority.name}, ${authority.title}`} />
          <ViewValue label={t("profileSettings.business.phone")} value={formatPhone(profile.phone ?? "")} />
          <ViewValue label={t("profileSettings.business.website")} value={stripUrlScheme(profile.website ?? "")} />
          <ViewValue
            label={t("profileSettings.business.address")}
            value={lines.length === 0 ? "" : lines.map((line) => <Box key={line}>{line}</Box>)}
          />
        </Box>
      }
      form={
        <>
          <FormTextField
            id="business-legal-name"
            label={t("profileSettings.business.legalName")}
            value={form.legalName}
            onChange={(event) => set("legalName", event.target.value)}
            placeholder={t("profileSettings.business.legalNamePlaceholder")}
            autoComplete="organization"
            required
            fullWidth
            error={legalBlank}
            helperText={legalBlank ? t("profileSettings.required") : t("profileSettings.business.legalNameHint")}
          />
          <FormTextField
            id="business-dba"
            label={t("profileSettings.business.dbaOptional")}
            value={form.dba}
            onChange={(event) => set("dba", event.target.value)}
            fullWidth
            helperText={t("profileSettings.business.dbaHint")}
          />
          <Box sx={{ display: "grid", gridTemplateColumns: { xs: "1fr", sm: "1fr 1fr" }, gap: 2 }}>
            <FormTextField
              id="business-signing-name"
              label={t("profileSettings.business.signingName")}
              value={form.signingName}
              onChange={(event) => set("signingName", event.target.value)}
              autoComplete="name"
              fullWidth
              helperText={t("profileSettings.business.signingHint")}
            />
            <FormTextField
              id="business-signing-title"
              label={t("profileSettings.business.signingTitle")}
              value={form.signingTitle}
              onChange={(event) => set("signingTitle", event.target.value)}
              autoComplete="organization-title"
              fullWidth
            />
          </Box>
          <FormTextField
            id="business-phone"
            label={t("profileSettings.business.phone")}
            value={form.phone}
            onChange={(event) => set("phone", event.target.value)}
            onBlur={() => set("phone", formatPhone(form.phone))}
            autoComplete="tel"
            inputProps={{ inputMode: "tel" }}
            fullWidth
          />
          <WebsiteField
            id="business-website"
            label={t("profileSettings.business.website")}
            value={form.website}
            onChange={(value: string) => set("website", value)}
            onBlur={() => setWebsiteLeft(true)}
            fullWidth
            error={websiteInvalid}
            helperText={websiteInvalid ? t("profileSettings.business.websiteInvalid") : undefined}
          />
          <AddressFields
            idPrefix="business-address"
            value={form.address}
            onChange={(value) => set("address", value)}
            fetchSuggestions={fetchSuggestions}
            labels={addressLabels(t, t("common.address.searchPlaceholder"))}
            required
            showErrors={profile.businessAddress !== undefined || addressTouched}
          />
        </>
      }
    />
  );
}
