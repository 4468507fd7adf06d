import { AppButton } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import { useTranslation } from "react-i18next";

import { SignaturePanel } from "../signature/signature-panel";
import type { StepProps } from "./step-props";

export function SignatureStep({ profile, review, proceed }: StepProps) {
  const { t } = useTranslation("common");
  const adoption = profile?.signatureAdoption;
  if (!review) {
    return (
      <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <Typography variant="h5" component="h2">
          {t("onboarding.signature.title")}
        </Typography>
        <Typography color="text.secondary">{t("onboarding.signature.body")}</Typography>
        <SignaturePanel onAdopted={proceed} />
      </Box>
    );
  }
  if (adoption === undefined) {
    return (
      <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <Typography variant="h5" component="h2">
          {t("onboarding.signature.title")}
        </Typography>
        <Typography color="text.secondary">{t("onboarding.signature.none")}</Typography>
      </Box>
    );
  }
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <Typography variant="h5" component="h2">
        {t("onboarding.signature.onFile")}
      </Typography>
      <Paper variant="outlined" sx={{ p: 2 }}>
        <Typography>{t("onboarding.signature.by", { name: adoption.adoptedAuthorityName, title: adoption.adoptedAuthorityTitle })}</Typography>
        <Typography variant="body2" color="text.secondary">
          {t("onboarding.signature.adoptedOn", { date: new Date(adoption.adoptedAt).toLocaleDateString(undefined, { dateStyle: "long" }) })}
        </Typography>
      </Paper>
      <Box>
        <AppButton onClick={proceed}>{t("onboarding.continue")}</AppButton>
      </Box>
    </Box>
  );
}
