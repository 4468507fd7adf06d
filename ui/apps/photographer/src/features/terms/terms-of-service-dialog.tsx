import Button from "@mui/material/Button";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import { AppDialog } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import { TermsOfServiceText } from "./terms-of-service-text";

export interface TermsOfServiceDialogProps {
  open: boolean;
  onClose: () => void;
}

export function TermsOfServiceDialog({ open, onClose }: TermsOfServiceDialogProps) {
  const { t } = useTranslation("common");
  return (
    <AppDialog open={open} onClose={onClose} title={t("auth.terms.title")} width="md">
      <DialogContent dividers>
        <TermsOfServiceText headingLevel={3} />
      </DialogContent>
      <DialogActions>
        <Button onClick={onClose}>{t("auth.terms.close")}</Button>
      </DialogActions>
    </AppDialog>
  );
}
