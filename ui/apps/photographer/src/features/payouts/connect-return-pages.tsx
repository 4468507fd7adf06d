// Where the provider's onboarding sends the photographer back: both go on at
// once to the payouts section of the settings screen, replacing themselves
// in the history.
import { FullScreenLoading } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "@tanstack/react-router";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";

import { connectKeys } from "./connect-status";

function useGoToPayouts(before?: () => void) {
  const navigate = useNavigate();
  useEffect(() => {
    before?.();
    void navigate({ to: "/dashboard/settings", hash: "payouts", replace: true });
    // Once per visit of the route.
  }, []);
}

/** The onboarding link expired before it was used. */
export function ConnectRefreshPage() {
  const { t } = useTranslation("common");
  useGoToPayouts();
  return (
    <Box data-screen="connect-refresh" sx={{ minHeight: "100vh", display: "flex", alignItems: "center", justifyContent: "center", p: 2 }}>
      <Typography>{t("payouts.refreshMessage")}</Typography>
    </Box>
  );
}

/** Onboarding was finished or left: the cached status no longer holds. */
export function ConnectReturnPage() {
  const { t } = useTranslation("common");
  const queryClient = useQueryClient();
  useGoToPayouts(() => void queryClient.invalidateQueries({ queryKey: connectKeys.status }));
  return (
    <div data-screen="connect-return">
      <FullScreenLoading label={t("common.loading")} message={t("payouts.returnMessage")} />
    </div>
  );
}
