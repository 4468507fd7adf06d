// The staging folder: the core's default, or the photographer's override.
// A failed save is shown with a retry, and the field returns to the folder
// that is stored.
import { createLogger } from "@lumenfold/workspace-core";
import { AppButton, FolderOpenIcon, FormTextField, SectionCard } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Chip from "@mui/material/Chip";
import CircularProgress from "@mui/material/CircularProgress";
import Typography from "@mui/material/Typography";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

import { pickConfiguredRoot, useDefaultStagingRoot, useSetStagingRootOverride, useStagingRootOverride } from "./settings-queries";

const log = createLogger("app-settings/storage");

export function StorageCard() {
  const { t } = useTranslation("common");
  const defaults = useDefaultStagingRoot();
  const override = useStagingRootOverride();
  const save = useSetStagingRootOverride();
  const defaultRoot = defaults.data ?? "";
  const overrideRoot = override.data ?? null;
  const current = overrideRoot ?? defaultRoot;
  const [selection, setSelection] = useState(current);
  const [detailsOpen, setDetailsOpen] = useState(false);
  // The override whose save failed, offered again by Retry.
  const [failed, setFailed] = useState<{ path: string | null } | null>(null);

  useEffect(() => setSelection(current), [current]);

  const store = (path: string | null) => {
    setFailed(null);
    save.mutate(path, {
      onError: (error) => {
        log.error("Failed to save the staging folder", { error });
        setFailed({ path });
        setSelection(current);
      },
    });
  };

  const choose = async () => {
    try {
      const chosen = await pickConfiguredRoot("staging", t("appSettings.storage.folderLabel"));
      if (chosen !== null) setSelection(chosen);
    } catch (error) {
      log.warn("Staging folder picker failed", { error });
    }
  };

  const loading = defaults.isPending || override.isPending;
  const showSave = overrideRoot !== null || selection !== defaultRoot;
  const canSave = selection !== "" && selection !== current && !save.isPending;
  const chooseButton = (
    <AppButton variant="outlined" startIcon={<FolderOpenIcon />} onClick={() => void choose()} disabled={save.isPending}>
      {t("appSettings.storage.choose")}
    </AppButton>
  );
  const field = (value: string, hint: string) => (
    <FormTextField id="staging-folder" label={t("appSettings.storage.folderLabel")} value={value} readOnly fullWidth helperText={hint} />
  );

  return (
    <SectionCard icon={<FolderOpenIcon />} title={t("appSettings.storage.title")} description={t("appSettings.storage.description")}>
      <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
        {t("appSettings.storage.ownership")}
      </Typography>
      {loading ? (
        <CircularProgress size={20} aria-label={t("common.loading")} />
      ) : (
        <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
          {overrideRoot === null ? (
            <>
              <Box sx={{ display: "flex", alignItems: "center", flexWrap: "wrap", gap: 1 }}>
                <Chip label={t("appSettings.storage.usingDefault")} size="small" color="success" variant="outlined" />
                <AppButton variant="text" size="small" aria-expanded={detailsOpen} onClick={() => setDetailsOpen((open) => !open)}>
                  {detailsOpen ? t("appSettings.storage.hideDetails") : t("appSettings.storage.showDetails")}
                </AppButton>
                <Box sx={{ ml: "auto" }}>{chooseButton}</Box>
              </Box>
              {detailsOpen && field(defaultRoot, t("appSettings.storage.defaultHint"))}
            </>
          ) : (
            <Box sx={{ display: "flex", alignItems: "flex-end", gap: 1 }}>
              <Box sx={{ flex: 1 }}>{field(selection, t("appSettings.storage.customHint"))}</Box>
              <Box sx={{ mb: 3 }}>{chooseButton}</Box>
            </Box>
          )}
          {failed !== null && (
            <Alert
              severity="error"
              action={
                <AppButton color="inherit" size="small" onClick={() => store(failed.path)}>
                  {t("common.retry")}
                </AppButton>
              }
            >
              {t("appSettings.storage.saveError")}
            </Alert>
          )}
          {(showSave || overrideRoot !== null) && (
            <Box sx={{ display: "flex", justifyContent: "flex-end", gap: 1 }}>
              {overrideRoot !== null && (
                <AppButton
                  variant="text"
                  disabled={save.isPending}
                  onClick={() => {
                    setSelection(defaultRoot);
                    store(null);
                  }}
                >
                  {t("appSettings.storage.useDefault")}
                </AppButton>
              )}
              {showSave && (
                <AppButton
                  disabled={!canSave}
                  onClick={() => store(selection === defaultRoot ? null : selection)}
                  startIcon={save.isPending ? <CircularProgress size={16} color="inherit" /> : undefined}
                >
                  {t("common.save")}
                </AppButton>
              )}
            </Box>
          )}
        </Box>
      )}
    </SectionCard>
  );
}
