// The parent of an engagement's screens: it keeps them shown unless the
// engagement was removed somewhere else, and reads the record again when a
// write anywhere finds something gone.
import { isApiError } from "@lumenfold/api-client";
import { ArrowLeftIcon } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import { useMutationState, useQueryClient } from "@tanstack/react-query";
import { Link, Outlet, useParams } from "@tanstack/react-router";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";

import { engagementKeys } from "../features/engagements/engagement-keys";
import { useEngagement } from "../features/engagements/use-engagements";

export function EngagementFrame() {
  const { engagementId } = useParams({ strict: false }) as { engagementId: string };
  const { t } = useTranslation(["engagements", "common"]);
  const queryClient = useQueryClient();
  const engagement = useEngagement(engagementId);
  // A removal made in this window, running or done, leaves the page to the removal flow.
  const removedHere = useMutationState({
    filters: {
      mutationKey: engagementKeys.remove,
      predicate: (mutation) =>
        mutation.state.variables === engagementId && (mutation.state.status === "pending" || mutation.state.status === "success"),
    },
  });

  useEffect(
    () =>
      queryClient.getMutationCache().subscribe((event) => {
        if (event.type !== "updated" || event.action.type !== "error") return;
        const error = event.action.error;
        if (isApiError(error, "NOT_FOUND")) {
          void queryClient.invalidateQueries({ queryKey: engagementKeys.detail(engagementId) });
        }
      }),
    [queryClient, engagementId],
  );

  const removedElsewhere = engagement.data?.deletedAt !== undefined && removedHere.length === 0;
  if (!removedElsewhere) return <Outlet />;
  return (
    <Box sx={{ display: "flex", flexDirection: "column", alignItems: "flex-start", gap: 2 }}>
      <Alert severity="warning">{t("engagements:removedNotice.body")}</Alert>
      <Button variant="outlined" component={Link} to="/dashboard/scheduling" startIcon={<ArrowLeftIcon />}>
        {t("common:pictureDayCalendar.backToScheduling")}
      </Button>
    </Box>
  );
}
