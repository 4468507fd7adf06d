// The pathless parent of every signed-in route.
import { createLogger } from "@lumenfold/workspace-core";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { Outlet, useNavigate, useRouterState } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAuth } from "../features/auth/auth-context";
import { BrandLoading } from "./route-screens";
import { isUsableReturnPath } from "./safe-return-path";

const log = createLogger("app-shell");

export function SessionGuard() {
  const auth = useAuth();
  const navigate = useNavigate();
  const location = useRouterState({ select: (state) => state.location });
  const sentAway = useRef(false);
  const signedOut = !auth.isLoading && !auth.sessionRestoreFailed && auth.user === null;

  useEffect(() => {
    if (!signedOut || sentAway.current) return;
    sentAway.current = true;
    const next = isUsableReturnPath(location.pathname + location.searchStr);
    void navigate({ to: "/login", search: next === undefined ? {} : { next }, replace: true });
  }, [signedOut, location, navigate]);

  if (auth.isLoading) return <BrandLoading />;
  if (auth.sessionRestoreFailed) return <SessionRestoreFailure />;
  if (auth.user !== null) return <Outlet />;
  return null;
}

function SessionRestoreFailure() {
  const { t } = useTranslation("shared");
  const auth = useAuth();
  const [busy, setBusy] = useState(false);
  const [signOutFailed, setSignOutFailed] = useState(false);

  const run = async (action: () => Promise<unknown>, onFailure?: (error: unknown) => void) => {
    setBusy(true);
    try {
      await action();
    } catch (error) {
      onFailure?.(error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Box component="main" sx={{ minHeight: "100vh", display: "flex", alignItems: "center", justifyContent: "center", p: 3 }}>
      <Stack spacing={2} sx={{ maxWidth: 480, textAlign: "center" }}>
        <Typography variant="h5" component="h1">
          {t("sessionRestoreError.title")}
        </Typography>
        <Typography color="text.secondary">{t("sessionRestoreError.body")}</Typography>
        {signOutFailed && <Alert severity="error">{t("sessionRestoreError.signOutFailed")}</Alert>}
        <Stack direction="row" spacing={1.5} sx={{ justifyContent: "center" }}>
          <Button variant="contained" disabled={busy} onClick={() => void run(() => auth.retrySessionRestore())}>
            {t("sessionRestoreError.retry")}
          </Button>
          <Button
            variant="outlined"
            disabled={busy}
            onClick={() => {
              setSignOutFailed(false);
              void run(
                () => auth.signOut(),
                (error) => {
                  setSignOutFailed(true);
                  log.error("Sign out after failed session restore failed", { error });
                },
              );
            }}
          >
            {t("sessionRestoreError.signInAgain")}
          </Button>
        </Stack>
      </Stack>
    </Box>
  );
}
