// Before the wizard: the current terms must be on record. An acceptance
// staged at sign-up on this computer is recorded silently; otherwise the
// photographer confirms here.
import { AppButton } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Checkbox from "@mui/material/Checkbox";
import CircularProgress from "@mui/material/CircularProgress";
import FormControlLabel from "@mui/material/FormControlLabel";
import Link from "@mui/material/Link";
import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAuth } from "../auth/auth-context";
import { peekTermsAcceptance, takeTermsAcceptance } from "../terms/pending-tos";
import { TermsOfServiceDialog } from "../terms/terms-of-service-dialog";
import { useRecordTosAcceptance } from "../terms/use-record-tos-acceptance";

export function TermsGate() {
  const { t } = useTranslation("common");
  const { user } = useAuth();
  const record = useRecordTosAcceptance();
  const [stagedEmail] = useState(() => {
    const email = user?.email;
    return email !== undefined && peekTermsAcceptance(email) !== undefined ? email : null;
  });
  const [automatic, setAutomatic] = useState<"running" | "failed" | "none">(stagedEmail === null ? "none" : "running");
  const autoStarted = useRef(false);
  const [ticked, setTicked] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [manualFailed, setManualFailed] = useState(false);

  useEffect(() => {
    if (stagedEmail === null || autoStarted.current) return;
    autoStarted.current = true;
    record.mutate(undefined, {
      onSuccess: () => takeTermsAcceptance(stagedEmail),
      // The staged acceptance stays: a later visit records it again.
      onError: () => setAutomatic("failed"),
    });
  }, [stagedEmail, record]);

  if (automatic === "running") {
    return (
      <Box sx={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 2, py: 8 }}>
        <CircularProgress aria-label={t("onboarding.terms.recordingLabel")} />
        <Typography>{t("onboarding.terms.recording")}</Typography>
      </Box>
    );
  }

  const agree = () => {
    setManualFailed(false);
    record.mutate(undefined, {
      onSuccess: () => {
        if (stagedEmail !== null) takeTermsAcceptance(stagedEmail);
      },
      onError: () => setManualFailed(true),
    });
  };

  return (
    <Paper component="section" aria-labelledby="terms-gate-title" sx={{ p: 4, maxWidth: 640, mx: "auto", display: "flex", flexDirection: "column", gap: 2 }}>
      <Typography id="terms-gate-title" variant="h5" component="h1">
        {t("onboarding.terms.title")}
      </Typography>
      <Typography color="text.secondary">{t("onboarding.terms.body")}</Typography>
      <Box>
        <Link component="button" type="button" onClick={() => setDialogOpen(true)}>
          {t("onboarding.terms.readLink")}
        </Link>
      </Box>
      <FormControlLabel
        control={<Checkbox checked={ticked} onChange={(event) => setTicked(event.target.checked)} disabled={record.isPending} />}
        label={t("onboarding.terms.checkbox")}
      />
      {manualFailed && <Alert severity="error">{t("onboarding.terms.error")}</Alert>}
      <Box>
        <AppButton disabled={!ticked || record.isPending} onClick={agree}>
          {record.isPending ? t("onboarding.terms.agreeing") : t("onboarding.terms.agree")}
        </AppButton>
      </Box>
      <TermsOfServiceDialog open={dialogOpen} onClose={() => setDialogOpen(false)} />
    </Paper>
  );
}
