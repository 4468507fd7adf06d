// "Add contact" / "Edit contact": names, e-mail, title and phone, and the
// signer flag, validated against the school's other contacts.
import Alert from "@mui/material/Alert";
import Button from "@mui/material/Button";
import Checkbox from "@mui/material/Checkbox";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import FormControlLabel from "@mui/material/FormControlLabel";
import FormHelperText from "@mui/material/FormHelperText";
import Grid from "@mui/material/Grid";
import TextField from "@mui/material/TextField";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { formatPhone, normalizePhone, PHONE_MAX_DIGITS } from "../profile/phone";
import type { Contact } from "./school-record";
import { contactErrors, contactFromDraft, type ContactDraft } from "./school-rules";

/** Room for formatting characters around the longest number kept. */
const PHONE_MAX_LENGTH = PHONE_MAX_DIGITS + 8;

export interface ContactDialogProps {
  /** The contact being edited; undefined adds one. */
  contact: Contact | undefined;
  /** The school's other contacts. */
  others: readonly Contact[];
  onSave: (contact: Contact) => void;
  onCancel: () => void;
}

function draftOf(contact: Contact | undefined, others: readonly Contact[]): ContactDraft {
  return {
    firstName: contact?.firstName ?? "",
    lastName: contact?.lastName ?? "",
    email: contact?.email ?? "",
    title: contact?.title ?? "",
    phone: normalizePhone(contact?.phone ?? ""),
    canSignDpa: contact === undefined ? !others.some((c) => c.canSignDpa === true) : contact.canSignDpa === true,
  };
}

export function ContactDialog({ contact, others, onSave, onCancel }: ContactDialogProps) {
  const { t } = useTranslation("schools");
  const [draft, setDraft] = useState(() => draftOf(contact, others));
  const [left, setLeft] = useState<Partial<Record<keyof ContactDraft, boolean>>>({});
  const errors = contactErrors(draft, others);
  const valid = Object.keys(errors).length === 0;
  const set = (field: keyof ContactDraft, value: string | boolean) => setDraft((d) => ({ ...d, [field]: value }));
  const leave = (field: keyof ContactDraft) => {
    setLeft((l) => ({ ...l, [field]: true }));
    setDraft((d) => (typeof d[field] === "string" ? { ...d, [field]: (d[field] as string).trim() } : d));
  };
  const shown = (field: keyof ContactDraft): string | undefined => {
    const error = errors[field];
    if (error === undefined) return undefined;
    if (error === "duplicateEmail" || error === "phoneMin") return t(`form.${error}`);
    if (!left[field]) return undefined;
    if (error === "invalidEmail" && draft.email.trim() === "") return undefined;
    return t(`form.${error}`);
  };
  const field = (name: "firstName" | "lastName" | "email" | "title" | "phone", label: string, required: boolean) => (
    <TextField
      fullWidth
      size="small"
      label={required ? label : `${label} ${t("form.optional")}`}
      required={required}
      value={name === "phone" ? formatPhone(draft.phone) : draft[name]}
      onChange={(event) => set(name, name === "phone" ? normalizePhone(event.target.value) : event.target.value)}
      onBlur={() => leave(name)}
      error={shown(name) !== undefined}
      helperText={shown(name)}
      slotProps={name === "phone" ? { htmlInput: { maxLength: PHONE_MAX_LENGTH, inputMode: "tel" } } : undefined}
    />
  );
  return (
    <Dialog open onClose={onCancel} maxWidth="sm" fullWidth>
      <form
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          if (valid) onSave(contactFromDraft(draft));
        }}
      >
        <DialogTitle>{contact === undefined ? t("form.addContactTitle") : t("form.editContactTitle")}</DialogTitle>
        <DialogContent>
          <Grid container spacing={2} sx={{ pt: 1 }}>
            <Grid size={{ xs: 12, sm: 6 }}>{field("firstName", t("form.firstName"), true)}</Grid>
            <Grid size={{ xs: 12, sm: 6 }}>{field("lastName", t("form.lastName"), true)}</Grid>
            <Grid size={12}>{field("email", t("form.email"), true)}</Grid>
            <Grid size={12}>{field("title", t("form.title"), false)}</Grid>
            <Grid size={12}>{field("phone", t("form.phone"), false)}</Grid>
          </Grid>
          <Alert severity="info" sx={{ mt: 2 }}>
            {t("form.portalAccessNotice")}
          </Alert>
          <FormControlLabel
            sx={{ mt: 1 }}
            control={<Checkbox checked={draft.canSignDpa} onChange={(event) => set("canSignDpa", event.target.checked)} />}
            label={t("form.canSignDpaLabel")}
          />
          <FormHelperText>{t("form.canSignDpaHelper")}</FormHelperText>
        </DialogContent>
        <DialogActions>
          <Button onClick={onCancel}>{t("form.contactCancel")}</Button>
          <Button type="submit" variant="contained" disabled={!valid}>
            {t("form.contactSave")}
          </Button>
        </DialogActions>
      </form>
    </Dialog>
  );
}
