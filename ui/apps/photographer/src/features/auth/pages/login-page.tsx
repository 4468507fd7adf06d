import Typography from "@mui/material/Typography";
import { createLogger } from "@lumenfold/workspace-core";
import { useSearch } from "@tanstack/react-router";
import { useTranslation } from "react-i18next";

import { GoogleButton } from "../../google-sign-in/google-button";
import { useAuth } from "../auth-context";
import { loginSearch } from "../auth-search";
import { AppLink, OrDivider } from "../components/auth-bits";
import { AuthLayout } from "../components/auth-layout";
import { MagicLinkForm, useMagicLinkForm } from "../components/magic-link-form";
import { storeReturnPath, useGoToReturnPath } from "../return-path";

const log = createLogger("auth/login-form");

export function LoginPage() {
  const { t } = useTranslation("common");
  const { signInWithGoogle } = useAuth();
  const { next } = loginSearch(useSearch({ strict: false }) as Record<string, unknown>);
  const goToReturnPath = useGoToReturnPath();
  const form = useMagicLinkForm({ purpose: "photographer-login", log, beforeSend: () => storeReturnPath(next) });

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
        onError={() => form.setError(t("auth.errors.google"))}
        onAlreadySignedIn={() => {
          form.setError(undefined);
          goToReturnPath();
        }}
      />
      {signInWithGoogle !== undefined && <OrDivider />}
      <MagicLinkForm form={form} submitLabel={t("auth.login.submit")} autoFocus />
    </AuthLayout>
  );
}
