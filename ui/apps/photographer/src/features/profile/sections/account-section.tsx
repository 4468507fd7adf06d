// The photographer's name and sign-in e-mail.
import { FormTextField, UserIcon, type PhotographerProfile } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { useAuth } from "../../auth/auth-context";
import type { ProfilePatch } from "../profile-merge";
import { EditableSection, ViewValue } from "./editable-section";
import { useSectionEditing } from "./use-section-editing";

export function accountPatch(profile: Pick<PhotographerProfile, "firstName" | "lastName">, firstName: string, lastName: string): ProfilePatch | null {
  const first = firstName.trim();
  const last = lastName.trim();
  if (first === "" || last === "") return null;
  const patch: ProfilePatch = {};
  if (first !== profile.firstName) patch.firstName = first;
  if (last !== profile.lastName) patch.lastName = last;
  return patch;
}

export function AccountSection({ profile }: { profile: PhotographerProfile }) {
  const { t } = useTranslation("common");
  const { user } = useAuth();
  const { editing, setEditing, saving, save } = useSectionEditing();
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const patch = accountPatch(profile, firstName, lastName);

  return (
    <EditableSection
      icon={<UserIcon />}
      title={t("profileSettings.account.title")}
      description={t("profileSettings.account.description")}
      editing={editing}
      saving={saving}
      canSave={patch !== null}
      onEdit={() => {
        setFirstName(profile.firstName);
        setLastName(profile.lastName);
        setEditing(true);
      }}
      onCancel={() => setEditing(false)}
      onSave={() => save(patch)}
      view={
        <Box component="dl" sx={{ m: 0 }}>
          <ViewValue label={t("profileSettings.account.firstName")} value={profile.firstName} />
          <ViewValue label={t("profileSettings.account.lastName")} value={profile.lastName} />
          <ViewValue label={t("profileSettings.account.email")} value={user?.email ?? ""} />
        </Box>
      }
      form={
        <>
          <FormTextField
            id="account-first-name"
            label={t("profileSettings.account.firstName")}
            value={firstName}
            onChange={(event) => setFirstName(event.target.value)}
            autoComplete="given-name"
            required
            fullWidth
            error={firstName.trim() === ""}
            helperText={firstName.trim() === "" ? t("profileSettings.required") : undefined}
          />
          <FormTextField
            id="account-last-name"
            label={t("profileSettings.account.lastName")}
            value={lastName}
            onChange={(event) => setLastName(event.target.value)}
            autoComplete="family-name"
            required
            fullWidth
            error={lastName.trim() === ""}
            helperText={lastName.trim() === "" ? t("profileSettings.required") : undefined}
          />
        </>
      }
    />
  );
}
