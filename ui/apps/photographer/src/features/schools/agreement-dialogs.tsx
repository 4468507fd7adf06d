// The agreement manager's dialogs: a start blocker, the start itself with
// the photographer's consent, and the signed document view.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Checkbox from "@mui/material/Checkbox";
import CircularProgress from "@mui/material/CircularProgress";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import FormControlLabel from "@mui/material/FormControlLabel";
import Typography from "@mui/material/Typography";
import { hasSignatureMismatch, isReadyToSignContracts, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { Trans, useTranslation } from "react-i18next";

import type { School } from "./school-record";
import { addressLine, blockerTarget, pdfFrameSupported, signedDocumentFrameUrl, type StartBlocker } from "./school-rules";
import { useAgreement } from "./use-schools";

const BLOCKER_KEY: Record<StartBlocker, string> = {
  "business-profile": "businessProfile",
  "signature-not-adopted": "signatureNotAdopted",
  "signature-stale": "signatureStale",
};

export function BlockerDialog({ blocker, onClose }: { blocker: StartBlocker; onClose: () => void }) {
  const { t } = useTranslation("schools");
  const navigate = useNavigate();
  const base = `dpaManager.prerequisitesDialog.${BLOCKER_KEY[blocker]}`;
  const open = () => {
    const target = blockerTarget(blocker);
    onClose();
    void navigate({ to: target.to, hash: target.hash });
  };
  return (
    <Dialog open onClose={onClose} maxWidth="sm" fullWidth data-blocker={blocker}>
      <DialogTitle>{t(`${base}.title`)}</DialogTitle>
      <DialogContent>
        <Typography>{t(`${base}.body`)}</Typography>
        <Typography variant="body2" color="text.secondary" sx={{ mt: 2 }}>
          {t("dpaManager.prerequisitesDialog.helperHint")}
        </Typography>
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>{t("dpaManager.prerequisitesDialog.cancel")}</Button>
        <Button variant="contained" onClick={open}>
          {t(`${base}.cta`)}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

export interface StartDialogProps {
  school: School;
  profile: PhotographerProfile | undefined;
  profileLoading: boolean;
  sending: boolean;
  failed: boolean;
  onSend: () => void;
  onClose: () => void;
}

export function StartDialog({ school, profile, profileLoading, sending, failed, onSend, onClose }: StartDialogProps) {
  const { t } = useTranslation("schools");
  const [consent, setConsent] = useState(false);
  const signers = school.contacts.filter((c) => c.canSignDpa === true);
  const ready = profile !== undefined && isReadyToSignContracts(profile);
  const incomplete =
    profile !== undefined &&
    ((profile.legalBusinessName ?? "").trim() === "" || profile.businessAddress === undefined || profile.signingAuthority === undefined);
  return (
    <Dialog open onClose={sending ? undefined : onClose} maxWidth="sm" fullWidth>
      <DialogTitle>{t("dpaManager.startDialog.title")}</DialogTitle>
      <DialogContent>
        <Typography variant="body2" sx={{ mb: 2 }}>
          {t("dpaManager.startDialog.verifyHint")}
        </Typography>
        {failed && (
          <Alert severity="error" sx={{ mb: 2 }}>
            {t("dpaManager.startDialog.error")}
          </Alert>
        )}
        <Alert severity="info" icon={false} sx={{ mb: 2 }}>
          <Typography variant="subtitle2">{t("dpaManager.startDialog.schoolDetailsLabel")}</Typography>
          <Typography variant="body2">{school.name}</Typography>
          <Typography variant="body2">{addressLine(school)}</Typography>
        </Alert>
        {signers.length > 0 ? (
          <Box sx={{ mb: 2 }}>
            <Typography variant="subtitle2">{t("dpaManager.startDialog.signersLabel")}</Typography>
            {signers.map((s) => (
              <Typography key={s.email} variant="body2">{`${s.firstName} ${s.lastName} — ${s.email}`}</Typography>
            ))}
          </Box>
        ) : (
          <Alert severity="warning" sx={{ mb: 2 }}>
            {t("dpaManager.startDialog.noSigners")}
          </Alert>
        )}
        {profileLoading && <CircularProgress size={20} aria-label={t("dpaManager.loading")} />}
        {incomplete && <Alert severity="warning">{t("dpaManager.startDialog.profileIncomplete")}</Alert>}
        {profile !== undefined && !incomplete && profile.signatureAdoption === undefined && (
          <Alert severity="warning">{t("dpaManager.startDialog.signatureNotAdopted")}</Alert>
        )}
        {profile !== undefined && !incomplete && profile.signatureAdoption !== undefined && hasSignatureMismatch(profile) && (
          <Alert severity="warning">{t("dpaManager.startDialog.signatureStale")}</Alert>
        )}
        {ready && (
          <Box>
            <Typography variant="body2" sx={{ mb: 1 }}>
              {t("dpaManager.startDialog.perDpaConsentBody")}
            </Typography>
            <FormControlLabel
              control={<Checkbox checked={consent} onChange={(event) => setConsent(event.target.checked)} />}
              label={
                // The school's name goes in as a value, escaped, never as markup.
                <Trans t={t} i18nKey="dpaManager.startDialog.perDpaConsentCheckbox" values={{ schoolName: school.name }} components={{ bold: <strong /> }} />
              }
            />
          </Box>
        )}
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose} disabled={sending}>
          {t("dpaManager.startDialog.cancel")}
        </Button>
        <Button variant="contained" onClick={onSend} disabled={signers.length === 0 || !ready || !consent || sending} loading={sending}>
          {t("dpaManager.startDialog.submit")}
        </Button>
      </DialogActions>
    </Dialog>
  );
}

export interface SignedViewDialogProps {
  dpaId: string;
  downloading: boolean;
  onDownload: () => void;
  onClose: () => void;
}

export function SignedViewDialog({ dpaId, downloading, onDownload, onClose }: SignedViewDialogProps) {
  const { t } = useTranslation("schools");
  const detail = useAgreement(dpaId);
  // Where the web view cannot show a PDF the dialog says so and offers the
  // download, never an empty frame.
  const frameUrl = pdfFrameSupported(globalThis.navigator) ? signedDocumentFrameUrl(detail.data?.pdfSignedInlineUrl) : undefined;
  return (
    <Dialog open onClose={onClose} maxWidth="lg" fullWidth>
      <DialogTitle>{t("dpaManager.viewDialog.title")}</DialogTitle>
      <DialogContent>
        {detail.isLoading ? (
          <Typography>{t("dpaManager.viewDialog.loading")}</Typography>
        ) : detail.isError ? (
          <Alert severity="error">{t("dpaManager.viewDialog.loadingError")}</Alert>
        ) : frameUrl === undefined ? (
          <Alert severity="info">{t("dpaManager.viewDialog.documentUnavailable")}</Alert>
        ) : (
          <Box
            component="iframe"
            src={frameUrl}
            title={t("dpaManager.viewDialog.documentFrameTitle")}
            sx={{ width: "100%", border: 0, height: { xs: 560, sm: "max(85vh, 720px)" } }}
          />
        )}
      </DialogContent>
      <DialogActions>
        {detail.isSuccess && (
          <Button onClick={onDownload} disabled={downloading} loading={downloading}>
            {t("dpaManager.menu.download")}
          </Button>
        )}
        <Button onClick={onClose}>{t("dpaManager.viewDialog.close")}</Button>
      </DialogActions>
    </Dialog>
  );
}
