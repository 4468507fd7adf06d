import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Typography from "@mui/material/Typography";
import { FullScreenLoading } from "@lumenfold/workspace-ui";
import { createLogger } from "@lumenfold/workspace-core";
import { Link as RouterLink, useSearch } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAuth } from "../auth-context";
import { isAlreadySignedIn, isNotAuthorized } from "../auth-errors";
import { verifySearch } from "../auth-search";
import { IncompleteLinkPanel } from "../components/auth-bits";
import { AuthLayout } from "../components/auth-layout";
import { clearReturnPath, useGoToReturnPath } from "../return-path";

const log = createLogger("auth/verify");

type VerifyState = "verifying" | "unusable" | "failed";

function Outcome({ state }: { state: Exclude<VerifyState, "verifying"> }) {
  const { t } = useTranslation("common");
  return (
    <AuthLayout testId="verify-page">
      <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <Typography variant="h5" component="h1">
          {t(state === "unusable" ? "auth.verify.unusableTitle" : "auth.verify.failedTitle")}
        </Typography>
        <Typography color="text.secondary">{t(state === "unusable" ? "auth.verify.unusableBody" : "auth.verify.failedBody")}</Typography>
        <Button variant="contained" component={RouterLink} to="/login">
          {t("auth.requestNewLink")}
        </Button>
      </Box>
    </AuthLayout>
  );
}

function Verifying({ email, token }: { email: string; token: string }) {
  const { t } = useTranslation("common");
  const { isAuthenticated, signInWithMagicLink } = useAuth();
  const goToReturnPath = useGoToReturnPath();
  const [state, setState] = useState<VerifyState>("verifying");
  // One redemption per address and token, whatever re-renders or repeats.
  const redeemed = useRef<string | null>(null);

  useEffect(() => {
    const key = JSON.stringify([email, token]);
    if (redeemed.current === key) return;
    redeemed.current = key;
    setState("verifying");
    if (isAuthenticated) {
      goToReturnPath();
      return;
    }
    if (signInWithMagicLink === undefined) {
      log.warn("Magic-link verification unavailable: adapter has no signInWithMagicLink");
      setState("failed");
      return;
    }
    void (async () => {
      try {
        await signInWithMagicLink(email, token, "photographer-login");
        goToReturnPath();
      } catch (error) {
        if (isAlreadySignedIn(error)) {
          goToReturnPath();
          return;
        }
        clearReturnPath();
        if (isNotAuthorized(error)) {
          setState("unusable");
        } else {
          log.warn("Magic-link verification failed", { error });
          setState("failed");
        }
      }
    })();
    // The redemption runs for its inputs only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [email, token]);

  if (state !== "verifying") return <Outcome state={state} />;
  return (
    <Box data-testid="verify-page">
      <FullScreenLoading label={t("auth.verify.busyLabel")} message={t("auth.verify.busy")} />
    </Box>
  );
}

export function VerifyPage() {
  const { token, email } = verifySearch(useSearch({ strict: false }) as Record<string, unknown>);
  if (token === undefined || email === undefined) {
    return (
      <AuthLayout testId="verify-page">
        <IncompleteLinkPanel />
      </AuthLayout>
    );
  }
  return <Verifying email={email} token={token} />;
}
