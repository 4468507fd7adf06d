// The router's default screens: not found, a route that failed to load, and
// a route still loading.
import { FullScreenLoading, MessagePage } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import AlertTitle from "@mui/material/AlertTitle";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import CircularProgress from "@mui/material/CircularProgress";
import { useNavigate, useRouter, type ErrorComponentProps } from "@tanstack/react-router";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";

import { reportCrash } from "../features/logging/crash-reports";

export const HOME_PATH = "/dashboard/scheduling";

export function NotFoundPage() {
  const { t } = useTranslation(["shared", "common"]);
  const navigate = useNavigate();
  return (
    <MessagePage
      title={t("shared:notFound.title")}
      body={t("shared:notFound.body")}
      ctaLabel={t("common:common.notFoundCta")}
      onGoHome={() => void navigate({ to: HOME_PATH })}
    />
  );
}

export function RouteErrorScreen({ error, reset }: ErrorComponentProps) {
  const { t } = useTranslation("shared");
  const router = useRouter();
  const navigate = useNavigate();
  const reported = useRef<unknown>(undefined);
  useEffect(() => {
    if (reported.current === error) return;
    reported.current = error;
    reportCrash(error, { level: "error", component: "RouteErrorScreen" });
  }, [error]);
  return (
    <Box sx={{ p: 3 }}>
      <Alert
        severity="error"
        action={
          <Box sx={{ display: "flex", gap: 1 }}>
            <Button
              color="inherit"
              size="small"
              onClick={() => {
                reset();
                void router.invalidate();
              }}
            >
              {t("routeErrorScreen.retry")}
            </Button>
            <Button color="inherit" size="small" onClick={() => void navigate({ to: HOME_PATH, replace: true })}>
              {t("routeErrorScreen.goHome")}
            </Button>
          </Box>
        }
      >
        <AlertTitle>{t("routeErrorScreen.title")}</AlertTitle>
        {t("routeErrorScreen.body")}
      </Alert>
    </Box>
  );
}

/** Shown by the router only once a route has been loading for 400 ms. */
export function RoutePendingScreen() {
  const { t } = useTranslation("shared");
  return (
    <Box sx={{ display: "flex", justifyContent: "center", alignItems: "center", py: 8 }}>
      <CircularProgress aria-label={t("routePendingScreen.label")} />
    </Box>
  );
}

export function BrandLoading() {
  const { t } = useTranslation("common");
  return <FullScreenLoading variant="brand" label={t("common.loading")} />;
}
