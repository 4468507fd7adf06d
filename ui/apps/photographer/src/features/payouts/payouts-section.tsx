// The payouts part of the settings screen: the payments account's status,
// and the way to set it up, continue it or manage it at the provider.
import Alert from "@mui/material/Alert";
import AlertTitle from "@mui/material/AlertTitle";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Chip, { type ChipProps } from "@mui/material/Chip";
import CircularProgress from "@mui/material/CircularProgress";
import MuiLink from "@mui/material/Link";
import Typography from "@mui/material/Typography";
import { Link as RouterLink } from "@tanstack/react-router";
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { awaitsProvider, hasAccount, payoutStatus, type ConnectStatus, type OnboardingStatus } from "./connect-record";
import { useConnectLoginLink, useConnectOnboardingLink } from "./connect-links";
import { useConnectStatus } from "./connect-status";

const FAQ_PATH = "/dashboard/docs/help/faq";

const CHIPS: Record<OnboardingStatus, { key: string; color: ChipProps["color"] }> = {
  active: { key: "payouts.status.active", color: "success" },
  verification_pending: { key: "payouts.status.verificationPending", color: "info" },
  action_required: { key: "payouts.status.onboardingIncomplete", color: "warning" },
  not_connected: { key: "payouts.status.notConnected", color: "default" },
};

/**
 * Reads the status again whenever the window regains focus or the page's
 * visibility changes, while `waiting`: coming back from the provider's pages
 * then shows what was done there.
 */
function useRefreshOnReturn(waiting: boolean, refresh: () => void) {
  useEffect(() => {
    if (!waiting) return;
    window.addEventListener("focus", refresh);
    document.addEventListener("visibilitychange", refresh);
    return () => {
      window.removeEventListener("focus", refresh);
      document.removeEventListener("visibilitychange", refresh);
    };
  }, [waiting, refresh]);
}

/** A link request whose failure stays shown, with its retry, until a request succeeds. */
function useLinkRequest(mutation: ReturnType<typeof useConnectLoginLink>) {
  const [failed, setFailed] = useState(false);
  const request = () =>
    mutation.mutate(undefined, {
      onSuccess: () => setFailed(false),
      onError: () => setFailed(true),
    });
  return { request, failed, pending: mutation.isPending };
}

function ErrorWithRetry({ text, onRetry, disabled = false }: { text: string; onRetry: () => void; disabled?: boolean }) {
  const { t } = useTranslation("common");
  return (
    <Alert
      severity="error"
      action={
        <Button color="inherit" size="small" disabled={disabled} onClick={onRetry}>
          {t("common.retry")}
        </Button>
      }
    >
      {text}
    </Alert>
  );
}

export function PayoutsSection() {
  const { t } = useTranslation("common");
  const status = useConnectStatus();
  const { refetch } = status;
  const refresh = useCallback(() => void refetch(), [refetch]);
  useRefreshOnReturn(status.data !== undefined && awaitsProvider(status.data), refresh);

  if (status.isPending || (status.isError && status.isFetching)) {
    return (
      <Box role="status" sx={{ display: "flex", alignItems: "center", gap: 1 }}>
        <CircularProgress size={16} aria-hidden />
        <Typography variant="body2">{t("payouts.loadingStatus")}</Typography>
      </Box>
    );
  }
  if (status.isError) return <ErrorWithRetry text={t("payouts.errorLoadingStatus")} onRetry={refresh} />;
  return <AccountView status={status.data} onRefresh={refresh} />;
}

function AccountView({ status, onRefresh }: { status: ConnectStatus; onRefresh: () => void }) {
  const { t } = useTranslation("common");
  const onboarding = useLinkRequest(useConnectOnboardingLink());
  const dashboard = useLinkRequest(useConnectLoginLink());
  const shown = payoutStatus(status);
  const chip = CHIPS[shown];
  const account = hasAccount(status);
  const refreshButton = (
    <Button variant="outlined" onClick={onRefresh}>
      {t("payouts.refreshStatus")}
    </Button>
  );

  let body: ReactNode;
  if (status.chargesEnabled) {
    body = (
      <Box>
        <Button
          variant="outlined"
          disabled={dashboard.pending}
          startIcon={dashboard.pending ? <CircularProgress size={16} color="inherit" aria-hidden /> : undefined}
          onClick={dashboard.request}
        >
          {dashboard.pending ? t("payouts.openingDashboard") : t("payouts.manageButton")}
        </Button>
      </Box>
    );
  } else if (shown === "verification_pending") {
    body = (
      <>
        <Typography variant="body2">{t("payouts.verificationPendingBody")}</Typography>
        <Box>{refreshButton}</Box>
      </>
    );
  } else {
    body = (
      <>
        <Alert severity="info" role="note">
          <AlertTitle>{t("payouts.existingAccount.title")}</AlertTitle>
          <Typography variant="body2" sx={{ mb: 1 }}>
            {t("payouts.existingAccount.body")}
          </Typography>
          <MuiLink component={RouterLink} to={FAQ_PATH}>
            {t("payouts.existingAccount.learnMore")}
          </MuiLink>
        </Alert>
        <Box sx={{ display: "flex", flexWrap: "wrap", gap: 1.5 }}>
          <Button
            variant="contained"
            disabled={onboarding.pending}
            startIcon={onboarding.pending ? <CircularProgress size={16} color="inherit" aria-hidden /> : undefined}
            onClick={onboarding.request}
          >
            {account ? t("payouts.continueOnboarding") : t("payouts.connectButton")}
          </Button>
          {account && refreshButton}
        </Box>
      </>
    );
  }

  return (
    <Box sx={{ display: "flex", flexDirection: "column", alignItems: "stretch", gap: 2 }}>
      <Box>
        <Chip label={t(chip.key)} color={chip.color} size="small" data-testid="payouts-status" />
      </Box>
      {onboarding.failed && (
        <ErrorWithRetry text={t("payouts.errorStartingOnboarding")} onRetry={onboarding.request} disabled={onboarding.pending} />
      )}
      {dashboard.failed && <ErrorWithRetry text={t("payouts.errorOpeningDashboard")} onRetry={dashboard.request} />}
      {body}
    </Box>
  );
}
