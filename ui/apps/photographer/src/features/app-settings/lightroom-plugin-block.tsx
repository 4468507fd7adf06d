// The editor plug-in inside the edit-bridge card: its status against the
// copy shipped with the application, installing or updating it, and showing
// its folder. Failures stay inside the block.
import { createLogger } from "@lumenfold/workspace-core";
import { AppButton, FolderOpenIcon } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import CircularProgress from "@mui/material/CircularProgress";
import Typography from "@mui/material/Typography";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import type { TFunction } from "i18next";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { bridgeErrorCode } from "../shell-bridge/command-bridge";
import { invokeCore, type LightroomPluginStatus } from "../shell-bridge/core-commands";
import { useBridgeErrorMessage } from "../shell-bridge/use-bridge-error-message";
import { appSettingsKeys, useLightroomPluginStatus } from "./settings-queries";

const log = createLogger("app-settings/lightroom-plugin");

export function pluginStatusText(t: TFunction, status: LightroomPluginStatus): string {
  const installed = status.installedVersion ?? t("appSettings.lightroomPlugin.unknownVersion");
  const bundled = status.bundledVersion;
  switch (status.state) {
    case "missing":
      return t("appSettings.lightroomPlugin.missing");
    case "outdated":
      return t("appSettings.lightroomPlugin.outdated", { installed, bundled });
    case "current":
      return t("appSettings.lightroomPlugin.current", { version: status.installedVersion ?? bundled });
    case "newer":
      return t("appSettings.lightroomPlugin.newer", { installed, bundled });
  }
}

const INSTALL_LABEL = {
  missing: "appSettings.lightroomPlugin.install",
  outdated: "appSettings.lightroomPlugin.update",
  current: "appSettings.lightroomPlugin.reinstall",
  newer: "appSettings.lightroomPlugin.reinstall",
} as const;

/** The file manager's name on this system, from the web view's user agent. */
export function revealLabelKey(userAgent: string): string {
  if (userAgent.includes("Mac")) return "appSettings.lightroomPlugin.showInFinder";
  if (userAgent.includes("Linux")) return "appSettings.lightroomPlugin.showInFileManager";
  return "appSettings.lightroomPlugin.showInExplorer";
}

export function LightroomPluginBlock() {
  const { t } = useTranslation("common");
  const bridgeMessage = useBridgeErrorMessage();
  const queryClient = useQueryClient();
  const status = useLightroomPluginStatus();
  const [installedNote, setInstalledNote] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const errorText = (error: unknown) => {
    const code = bridgeErrorCode(error);
    if (code === "file_system") return t("appSettings.lightroomPlugin.fileSystemError");
    if (code === "runtime_component_missing") return t("appSettings.lightroomPlugin.componentMissing");
    return bridgeMessage(error);
  };

  const install = useMutation({
    mutationFn: () => invokeCore("install_lightroom_plugin"),
    onMutate: () => {
      setInstalledNote(false);
      setFailure(null);
    },
    onSuccess: (next) => {
      queryClient.setQueryData(appSettingsKeys.lightroomPluginStatus, next);
      setInstalledNote(true);
      log.info("lightroom plugin installed", { outcome: "ok", state: next.state });
    },
    onError: (error) => {
      void status.refetch();
      setFailure(errorText(error));
      log.error("lightroom plugin install failed", { outcome: "error", code: bridgeErrorCode(error) ?? "internal", error });
    },
  });

  const reveal = async () => {
    setFailure(null);
    try {
      await invokeCore("reveal_lightroom_plugin");
    } catch (error) {
      setFailure(errorText(error));
      log.error("lightroom plugin reveal failed", { code: bridgeErrorCode(error) ?? "internal", error });
    }
  };

  const known = status.data;
  return (
    <Box component="section" aria-labelledby="lightroom-plugin-heading" sx={{ mt: 2, pt: 2, borderTop: 1, borderColor: "divider" }}>
      <Typography id="lightroom-plugin-heading" variant="subtitle1" component="h3" sx={{ fontWeight: 600, mb: 1 }}>
        {t("appSettings.lightroomPlugin.heading")}
      </Typography>
      {known === undefined ? (
        status.isError ? (
          <Typography variant="body2" color="error">
            {t("appSettings.lightroomPlugin.loadError")}
          </Typography>
        ) : (
          <CircularProgress size={16} aria-label={t("appSettings.lightroomPlugin.heading")} />
        )
      ) : (
        <Box sx={{ display: "flex", flexDirection: "column", gap: 1.5 }}>
          <Typography variant="body2" data-plugin-state={known.state}>
            {pluginStatusText(t, known)}
          </Typography>
          <Box sx={{ display: "flex", flexWrap: "wrap", gap: 1 }}>
            <AppButton
              variant={known.state === "missing" || known.state === "outdated" ? "contained" : "outlined"}
              disabled={install.isPending}
              startIcon={install.isPending ? <CircularProgress size={16} color="inherit" /> : undefined}
              onClick={() => install.mutate()}
            >
              {t(INSTALL_LABEL[known.state])}
            </AppButton>
            {known.state !== "missing" && (
              <AppButton variant="text" startIcon={<FolderOpenIcon />} onClick={() => void reveal()}>
                {t(revealLabelKey(navigator.userAgent))}
              </AppButton>
            )}
          </Box>
        </Box>
      )}
      {installedNote && (
        <Alert severity="success" sx={{ mt: 1.5 }}>
          {t("appSettings.lightroomPlugin.installed")}
        </Alert>
      )}
      {failure !== null && (
        <Alert severity="error" sx={{ mt: 1.5 }}>
          {failure}
        </Alert>
      )}
    </Box>
  );
}
