// The self-update banner at the top of the dashboard frame: what is
// available, the download's progress, and every failure in words the
// photographer can act on.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import CircularProgress from "@mui/material/CircularProgress";
import LinearProgress from "@mui/material/LinearProgress";
import Typography from "@mui/material/Typography";
import { useRuntimeConfig } from "@lumenfold/runtime-config";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";

import { UPDATE_MESSAGE_KEYS } from "./update-errors";
import { useAppUpdate, type AppUpdateState } from "./use-app-update";

const SHOWN = new Set(["available", "downloading", "readyToRestart", "error", "paused"]);

export interface UpdateBannerViewProps {
  state: AppUpdateState;
  /** True while no gallery publish runs. */
  canInterrupt: boolean;
  /** The service's download page, named when the previous app was kept. */
  downloadPageUrl: string;
  onCheck(): void;
  onInstall(): void;
  onDismiss(): void;
}

export function UpdateBannerView({ state, canInterrupt, downloadPageUrl, onCheck, onInstall, onDismiss }: UpdateBannerViewProps) {
  const { t } = useTranslation("common");
  const closeButton = useRef<HTMLButtonElement>(null);
  const { status, failureCause, progress } = state;

  useEffect(() => {
    if (status === "paused") closeButton.current?.focus();
  }, [status]);

  if (!SHOWN.has(status)) return null;

  const busy = status === "downloading" || status === "readyToRestart";
  const pct = progress?.pct;
  let text: string;
  if (status === "paused") text = t("updates.paused");
  else if (status === "error") {
    const cause = failureCause ?? "unknown";
    text = t(UPDATE_MESSAGE_KEYS[cause], cause === "previousAppKept" ? { url: downloadPageUrl } : undefined);
  } else if (status === "readyToRestart") text = t("updates.restarting");
  else if (status === "downloading") text = pct !== undefined ? t("updates.downloading", { pct }) : t("updates.preparing");
  else text = t("updates.available", { version: state.availableVersion ?? "" });

  let action;
  if (status === "paused" || (status === "error" && failureCause === "relaunch")) {
    action = (
      <Button ref={closeButton} color="inherit" size="small" onClick={onDismiss}>
        {t("common.close")}
      </Button>
    );
  } else if (status === "error") {
    action = (
      <Button color="inherit" size="small" onClick={onCheck}>
        {t("common.retry")}
      </Button>
    );
  } else {
    action = (
      <Button
        color="inherit"
        size="small"
        onClick={onInstall}
        disabled={busy || !canInterrupt}
        startIcon={busy ? <CircularProgress size={14} color="inherit" aria-hidden /> : undefined}
      >
        {t("updates.restartAndUpdate")}
      </Button>
    );
  }

  let hint: string | undefined;
  if (status === "available" && state.installLocationReadOnly) hint = t("updates.moveToInstall");
  else if (status !== "error" && status !== "paused" && !busy && !canInterrupt) hint = t("updates.waitForWork");

  return (
    <Box
      data-testid="update-banner"
      sx={{
        position: "fixed",
        top: 16,
        left: "50%",
        transform: "translateX(-50%)",
        width: "min(560px, calc(100vw - 48px))",
        zIndex: (theme) => theme.zIndex.modal + 1,
      }}
    >
      <Alert severity={status === "error" ? "error" : "info"} action={action} variant="filled">
        <Typography variant="body2">{text}</Typography>
        {hint !== undefined && (
          <Typography variant="caption" component="p" sx={{ mt: 0.5 }}>
            {hint}
          </Typography>
        )}
        {status === "downloading" && (
          <LinearProgress
            sx={{ mt: 1 }}
            color="inherit"
            variant={pct !== undefined ? "determinate" : "indeterminate"}
            aria-label={text}
            {...(pct !== undefined ? { value: pct } : {})}
          />
        )}
      </Alert>
    </Box>
  );
}

export interface UpdateBannerProps {
  /** False while a gallery publish runs; the install then waits. */
  canInterrupt?: boolean;
  pollIntervalMs?: number;
}

/** The banner with its own update state; shows nothing outside the shell. */
export function UpdateBanner({ canInterrupt = true, pollIntervalMs }: UpdateBannerProps = {}) {
  const update = useAppUpdate({ canInterrupt, ...(pollIntervalMs !== undefined ? { pollIntervalMs } : {}) });
  const config = useRuntimeConfig();
  const downloadPageUrl = downloadPage(config.apiBaseUrlForWebview);
  return (
    <UpdateBannerView
      state={update}
      canInterrupt={canInterrupt}
      downloadPageUrl={downloadPageUrl}
      onCheck={() => void update.checkNow()}
      onInstall={() => void update.downloadAndInstall()}
      onDismiss={update.dismiss}
    />
  );
}

function downloadPage(base: string): string {
  try {
    return new URL("/download", base).toString();
  } catch {
    return "/download";
  }
}
