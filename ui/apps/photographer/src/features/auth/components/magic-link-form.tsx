// The e-mail form of the sign-in and sign-up pages: the address checked, the
// link requested, then the link-sent page; a failed request is logged and
// shown, and the form can be sent again.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import type { Logger } from "@lumenfold/workspace-core";
import { useNavigate } from "@tanstack/react-router";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

import { useAuth, type MagicLinkPurpose } from "../auth-context";
import { EmailField } from "./auth-bits";

export interface MagicLinkFormOptions {
  purpose: MagicLinkPurpose;
  /** Where a failed request is logged. */
  log: Logger;
  initialEmail?: string;
  /** True when the page refuses the submission before the address is checked. */
  refuse?: () => boolean;
  /** Runs with the trimmed address just before the link is requested. */
  beforeSend: (address: string) => void;
}

export interface MagicLinkFormState {
  email: string;
  setEmail: (email: string) => void;
  fieldError: string | undefined;
  error: string | undefined;
  setError: (error: string | undefined) => void;
  sending: boolean;
  submit: (event: FormEvent) => Promise<void>;
}

export function useMagicLinkForm({ purpose, log, initialEmail = "", refuse, beforeSend }: MagicLinkFormOptions): MagicLinkFormState {
  const { t } = useTranslation("common");
  const { requestMagicLink } = useAuth();
  const navigate = useNavigate();
  const [email, setEmail] = useState(initialEmail);
  const [fieldError, setFieldError] = useState<string>();
  const [error, setError] = useState<string>();
  const [sending, setSending] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (requestMagicLink === undefined || sending) return;
    setError(undefined);
    setFieldError(undefined);
    if (refuse?.()) return;
    const address = email.trim();
    if (address === "") {
      setFieldError(t("auth.errors.emailRequired"));
      return;
    }
    beforeSend(address);
    setSending(true);
    try {
      await requestMagicLink(address, purpose);
      void navigate({ to: "/auth/magic-link-sent", search: { email: address, purpose } as never });
    } catch (failure) {
      log.error("Magic link request failed", { error: failure });
      setError(t("auth.errors.generic"));
      setSending(false);
    }
  };

  return { email, setEmail, fieldError, error, setError, sending, submit };
}

export function MagicLinkForm({ form, submitLabel, autoFocus = false }: { form: MagicLinkFormState; submitLabel: string; autoFocus?: boolean }) {
  const { t } = useTranslation("common");
  return (
    <Box component="form" noValidate onSubmit={(event) => void form.submit(event)} sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <EmailField value={form.email} onChange={form.setEmail} error={form.fieldError} autoFocus={autoFocus} />
      {form.error !== undefined && <Alert severity="error">{form.error}</Alert>}
      <Button type="submit" variant="contained" size="large" fullWidth disabled={form.sending} aria-busy={form.sending}>
        {form.sending ? t("auth.sending") : submitLabel}
      </Button>
    </Box>
  );
}
