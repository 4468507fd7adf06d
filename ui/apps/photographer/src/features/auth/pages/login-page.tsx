import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Typography from "@mui/material/Typography";
import { createLogger } from "@lumenfold/workspace-core";
import { useNavigate, useSearch } from "@tanstack/react-router";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

import { GoogleButton } from "../../google-sign-in/google-button";
import { useAuth } from "../auth-context";
import { loginSearch } from "../auth-search";
import { AppLink, EmailField, OrDivider } from "../components/auth-bits";
import { AuthLayout } from "../components/auth-layout";
import { storeReturnPath, useGoToReturnPath } from "../return-path";

const log = createLogger("auth/login-form");

export function LoginPage() {
  const { t } = useTranslation("common");
  const { requestMagicLink, signInWithGoogle } = useAuth();
  const { next } = loginSearch(useSearch({ strict: false }) as Record<string, unknown>);
  const navigate = useNavigate();
  const goToReturnPath = useGoToReturnPath();
  const [email, setEmail] = useState("");
  const [fieldError, setFieldError] = useState<string>();
  const [error, setError] = useState<string>();
  const [sending, setSending] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (requestMagicLink === undefined || sending) return;
    setError(undefined);
    setFieldError(undefined);
    const address = email.trim();
    if (address === "") {
      setFieldError(t("auth.errors.emailRequired"));
      return;
    }
    storeReturnPath(next);
    setSending(true);
    try {
      await requestMagicLink(address, "photographer-login");
      void navigate({ to: "/auth/magic-link-sent", search: { email: address, purpose: "photographer-login" } as never });
    } catch (failure) {
      log.error("Magic link request failed", { error: failure });
      setError(t("auth.errors.generic"));
      setSending(false);
    }
  };

  return (
    <AuthLayout
      testId="login-page"
      below={
        <Typography variant="body2">
          {t("auth.login.newHere")} <AppLink to="/signup">{t("auth.login.createAccount")}</AppLink>
        </Typography>
      }
    >
      <Typography variant="h5" component="h1" sx={{ mb: 3 }}>
        {t("auth.login.title")}
      </Typography>
      <GoogleButton
        beforeStart={() => storeReturnPath(next)}
        onError={() => setError(t("auth.errors.google"))}
        onAlreadySignedIn={() => {
          setError(undefined);
          goToReturnPath();
        }}
      />
      {signInWithGoogle !== undefined && <OrDivider />}
      <Box component="form" noValidate onSubmit={(event) => void submit(event)} sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <EmailField value={email} onChange={setEmail} error={fieldError} autoFocus />
        {error !== undefined && <Alert severity="error">{error}</Alert>}
        <Button type="submit" variant="contained" size="large" fullWidth disabled={sending} aria-busy={sending}>
          {sending ? t("auth.sending") : t("auth.login.submit")}
        </Button>
      </Box>
    </AuthLayout>
  );
}
