import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Checkbox from "@mui/material/Checkbox";
import FormControl from "@mui/material/FormControl";
import FormControlLabel from "@mui/material/FormControlLabel";
import FormHelperText from "@mui/material/FormHelperText";
import Link from "@mui/material/Link";
import Typography from "@mui/material/Typography";
import { createLogger } from "@lumenfold/workspace-core";
import { useNavigate, useSearch } from "@tanstack/react-router";
import { useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

import { GoogleButton } from "../../google-sign-in/google-button";
import { clearTermsAcceptance, stageTermsAcceptance } from "../../terms/pending-tos";
import { TermsOfServiceDialog } from "../../terms/terms-of-service-dialog";
import { useAuth } from "../auth-context";
import { signupSearch } from "../auth-search";
import { AppLink, EmailField, OrDivider } from "../components/auth-bits";
import { AuthLayout } from "../components/auth-layout";
import { clearReturnPath, useGoToReturnPath } from "../return-path";

const log = createLogger("auth/signup-form");

export function SignupPage() {
  const { t } = useTranslation("common");
  const { requestMagicLink, signInWithGoogle } = useAuth();
  const search = signupSearch(useSearch({ strict: false }) as Record<string, unknown>);
  const navigate = useNavigate();
  const goToReturnPath = useGoToReturnPath();
  const [email, setEmail] = useState(search.email ?? "");
  const [accepted, setAccepted] = useState(false);
  const [termsError, setTermsError] = useState(false);
  const [termsOpen, setTermsOpen] = useState(false);
  const [fieldError, setFieldError] = useState<string>();
  const [error, setError] = useState<string>();
  const [sending, setSending] = useState(false);
  const checkbox = useRef<HTMLInputElement>(null);
  const stagedFor = useRef<string | null>(null);

  const refuseUnticked = () => {
    if (accepted) return false;
    setTermsError(true);
    checkbox.current?.focus();
    return true;
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (requestMagicLink === undefined || sending) return;
    setError(undefined);
    setFieldError(undefined);
    if (refuseUnticked()) return;
    const address = email.trim();
    if (address === "") {
      setFieldError(t("auth.errors.emailRequired"));
      return;
    }
    clearReturnPath();
    stageTermsAcceptance(address);
    setSending(true);
    try {
      await requestMagicLink(address, "photographer-signup");
      void navigate({ to: "/auth/magic-link-sent", search: { email: address, purpose: "photographer-signup" } as never });
    } catch (failure) {
      log.error("Magic link request failed", { error: failure });
      setError(t("auth.errors.generic"));
      setSending(false);
    }
  };

  return (
    <AuthLayout
      testId="signup-page"
      below={
        <Typography variant="body2">
          {t("auth.signup.haveAccount")} <AppLink to="/login">{t("auth.signup.signIn")}</AppLink>
        </Typography>
      }
    >
      <Typography variant="h5" component="h1" sx={{ mb: 2 }}>
        {t("auth.signup.title")}
      </Typography>
      <FormControl error={termsError && !accepted} sx={{ mb: 2 }}>
        <FormControlLabel
          control={
            <Checkbox
              checked={accepted}
              onChange={(event) => {
                setAccepted(event.target.checked);
                if (event.target.checked) setTermsError(false);
              }}
              slotProps={{ input: { "aria-label": t("auth.signup.acceptTermsLabel"), ref: checkbox } as never }}
            />
          }
          label={
            <span>
              {t("auth.signup.agreePrefix")}{" "}
              <Link
                component="button"
                type="button"
                onClick={(event: React.MouseEvent) => {
                  event.preventDefault();
                  setTermsOpen(true);
                }}
                sx={{ verticalAlign: "baseline" }}
              >
                {t("auth.signup.termsLink")}
              </Link>
            </span>
          }
        />
        {!accepted && <FormHelperText>{t("auth.signup.acceptTermsHint")}</FormHelperText>}
      </FormControl>
      <GoogleButton
        canStart={() => !refuseUnticked()}
        beforeStart={() => {
          clearReturnPath();
          const address = email.trim();
          stagedFor.current = address === "" ? null : address;
          if (address !== "") stageTermsAcceptance(address);
        }}
        onError={() => setError(t("auth.errors.google"))}
        onAlreadySignedIn={() => {
          if (stagedFor.current !== null) clearTermsAcceptance(stagedFor.current);
          setError(undefined);
          goToReturnPath();
        }}
      />
      {signInWithGoogle !== undefined && <OrDivider />}
      <Box component="form" noValidate onSubmit={(event) => void submit(event)} sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <EmailField value={email} onChange={setEmail} error={fieldError} />
        {error !== undefined && <Alert severity="error">{error}</Alert>}
        <Button type="submit" variant="contained" size="large" fullWidth disabled={sending} aria-busy={sending}>
          {sending ? t("auth.sending") : t("auth.signup.submit")}
        </Button>
      </Box>
      <TermsOfServiceDialog open={termsOpen} onClose={() => setTermsOpen(false)} />
    </AuthLayout>
  );
}
