import Checkbox from "@mui/material/Checkbox";
import FormControl from "@mui/material/FormControl";
import FormControlLabel from "@mui/material/FormControlLabel";
import FormHelperText from "@mui/material/FormHelperText";
import Link from "@mui/material/Link";
import Typography from "@mui/material/Typography";
import { createLogger } from "@lumenfold/workspace-core";
import { useSearch } from "@tanstack/react-router";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { GoogleButton } from "../../google-sign-in/google-button";
import { clearTermsAcceptance, stageTermsAcceptance } from "../../terms/pending-tos";
import { TermsOfServiceDialog } from "../../terms/terms-of-service-dialog";
import { useAuth } from "../auth-context";
import { signupSearch } from "../auth-search";
import { AppLink, OrDivider } from "../components/auth-bits";
import { AuthLayout } from "../components/auth-layout";
import { MagicLinkForm, useMagicLinkForm } from "../components/magic-link-form";
import { clearReturnPath, useGoToReturnPath } from "../return-path";

const log = createLogger("auth/signup-form");

export function SignupPage() {
  const { t } = useTranslation("common");
  const { signInWithGoogle } = useAuth();
  const search = signupSearch(useSearch({ strict: false }) as Record<string, unknown>);
  const goToReturnPath = useGoToReturnPath();
  const [accepted, setAccepted] = useState(false);
  const [termsError, setTermsError] = useState(false);
  const [termsOpen, setTermsOpen] = useState(false);
  const checkbox = useRef<HTMLInputElement>(null);
  const stagedFor = useRef<string | null>(null);

  const refuseUnticked = () => {
    if (accepted) return false;
    setTermsError(true);
    checkbox.current?.focus();
    return true;
  };

  const form = useMagicLinkForm({
    purpose: "photographer-signup",
    log,
    initialEmail: search.email ?? "",
    refuse: refuseUnticked,
    beforeSend: (address) => {
      clearReturnPath();
      stageTermsAcceptance(address);
    },
  });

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
          const address = form.email.trim();
          stagedFor.current = address === "" ? null : address;
          if (address !== "") stageTermsAcceptance(address);
        }}
        onError={() => form.setError(t("auth.errors.google"))}
        onAlreadySignedIn={() => {
          if (stagedFor.current !== null) clearTermsAcceptance(stagedFor.current);
          form.setError(undefined);
          goToReturnPath();
        }}
      />
      {signInWithGoogle !== undefined && <OrDivider />}
      <MagicLinkForm form={form} submitLabel={t("auth.signup.submit")} />
      <TermsOfServiceDialog open={termsOpen} onClose={() => setTermsOpen(false)} />
    </AuthLayout>
  );
}
