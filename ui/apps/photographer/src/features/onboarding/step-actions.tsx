import { AppButton } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import { useTranslation } from "react-i18next";

/** The step's save error and its Continue button, which submits the step's form. */
export function StepActions({ saving, failed, disabled = false }: { saving: boolean; failed: boolean; disabled?: boolean }) {
  const { t } = useTranslation("common");
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2, mt: 1 }}>
      {failed && <Alert severity="error">{t("onboarding.saveError")}</Alert>}
      <Box>
        <AppButton type="submit" disabled={saving || disabled}>
          {saving ? t("onboarding.saving") : t("onboarding.continue")}
        </AppButton>
      </Box>
    </Box>
  );
}
