import { FormTextField } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { StepActions } from "./step-actions";
import type { StepProps } from "./step-props";
import type { EnteredNames } from "./steps";

export function WelcomeStep({ profile, review, entered, onEntered, saveAndContinue, proceed }: StepProps & { entered: EnteredNames | null; onEntered(names: EnteredNames): void }) {
  const { t } = useTranslation("common");
  const [first, setFirst] = useState(entered?.firstName ?? profile?.firstName ?? "");
  const [last, setLast] = useState(entered?.lastName ?? profile?.lastName ?? "");
  const [attempted, setAttempted] = useState(false);
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const firstName = first.trim();
  const lastName = last.trim();

  const submit = async () => {
    setAttempted(true);
    setFailed(false);
    if (firstName === "" || lastName === "") return;
    if (review && profile !== undefined) {
      if (firstName === profile.firstName && lastName === profile.lastName) return proceed();
      setSaving(true);
      const saved = await saveAndContinue({ firstName, lastName });
      setSaving(false);
      setFailed(!saved);
      return;
    }
    // The names stay in the page until the business step saves them.
    onEntered({ firstName, lastName });
    proceed();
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
        {t("onboarding.welcome.title")}
      </Typography>
      <FormTextField
        id="onboarding-first-name"
        label={t("onboarding.welcome.firstName")}
        value={first}
        onChange={(event) => setFirst(event.target.value)}
        autoComplete="given-name"
        autoFocus
        required
        fullWidth
        error={attempted && firstName === ""}
        helperText={attempted && firstName === "" ? t("onboarding.required") : undefined}
      />
      <FormTextField
        id="onboarding-last-name"
        label={t("onboarding.welcome.lastName")}
        value={last}
        onChange={(event) => setLast(event.target.value)}
        autoComplete="family-name"
        required
        fullWidth
        error={attempted && lastName === ""}
        helperText={attempted && lastName === "" ? t("onboarding.required") : undefined}
      />
      <StepActions saving={saving} failed={failed} />
    </Box>
  );
}
