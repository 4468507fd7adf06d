// The subprocessors the photographer declares beyond the platform's own,
// kept in the profile as one list.
import { useRuntimeConfig } from "@lumenfold/runtime-config";
import { AppButton, ConfirmDialog, PlusIcon, SectionCard, ShareIcon, TrashIcon, useToast, type Subprocessor } from "@lumenfold/workspace-ui";
import { createLogger } from "@lumenfold/workspace-core";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import IconButton from "@mui/material/IconButton";
import Paper from "@mui/material/Paper";
import Typography from "@mui/material/Typography";
import { useState } from "react";
import { Trans, useTranslation } from "react-i18next";

import { useProfile } from "../profile/use-profile";
import { useUpdateProfile } from "../profile/use-update-profile";
import { AddSubprocessorDialog } from "./add-subprocessor-dialog";
import { ExternalLink, isWebAddress, OPERATOR_AGREEMENT_PATH, PLATFORM_SUBPROCESSORS_PATH, serviceWebUrl } from "./external-link";

const log = createLogger("app-settings/subprocessors");

export function SubprocessorsCard() {
  const { t } = useTranslation("common");
  const config = useRuntimeConfig();
  const { showToast } = useToast();
  const profile = useProfile();
  const update = useUpdateProfile();
  const [adding, setAdding] = useState(false);
  const [removing, setRemoving] = useState<Subprocessor | null>(null);

  const platformUrl = serviceWebUrl(config.apiBaseUrlForWebview, PLATFORM_SUBPROCESSORS_PATH);
  const agreementUrl = serviceWebUrl(config.apiBaseUrlForWebview, OPERATOR_AGREEMENT_PATH);
  const link = (url: string | null) => (url === null ? <span /> : <ExternalLink href={url} />);
  const list = profile.data?.additionalSubprocessors ?? [];

  const saveList = (next: Subprocessor[]) =>
    new Promise<boolean>((resolve) => {
      update.mutate(
        { additionalSubprocessors: next },
        {
          onSuccess: () => resolve(true),
          onError: (error) => {
            log.error("Failed to save the subprocessors", { error });
            showToast(t("common.saveError"), "error");
            resolve(false);
          },
        },
      );
    });

  return (
    <SectionCard
      icon={<ShareIcon />}
      title={t("appSettings.subprocessors.title")}
      descriptionDisplay="text"
      description={<Trans t={t} i18nKey="appSettings.subprocessors.description" components={{ platform: link(platformUrl), agreement: link(agreementUrl) }} />}
      action={
        <AppButton variant="outlined" size="small" startIcon={<PlusIcon />} onClick={() => setAdding(true)} disabled={profile.data === undefined}>
          {t("appSettings.subprocessors.add")}
        </AppButton>
      }
    >
      {profile.data !== undefined &&
        (list.length === 0 ? (
          <Alert severity="info">{t("appSettings.subprocessors.empty")}</Alert>
        ) : (
          <Box component="ul" sx={{ listStyle: "none", m: 0, p: 0, display: "flex", flexDirection: "column", gap: 1.5 }}>
            {list.map((entry) => (
              <Paper component="li" key={entry.id} variant="outlined" sx={{ p: 2, display: "flex", gap: 1, alignItems: "flex-start" }}>
                <Box sx={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 0.5 }}>
                  <Typography sx={{ fontWeight: 700 }}>{entry.name}</Typography>
                  <Typography variant="body2">{entry.purpose}</Typography>
                  <Typography variant="body2" color="text.secondary">
                    {t("appSettings.subprocessors.dataCategories")}: {entry.dataCategories.join(", ")}
                  </Typography>
                  {entry.vendorUrl !== undefined &&
                    (isWebAddress(entry.vendorUrl) ? (
                      <Typography variant="body2" sx={{ overflowWrap: "anywhere" }}>
                        <ExternalLink href={entry.vendorUrl}>{entry.vendorUrl}</ExternalLink>
                      </Typography>
                    ) : (
                      <Typography variant="body2" color="text.secondary" sx={{ overflowWrap: "anywhere" }}>
                        {entry.vendorUrl}
                      </Typography>
                    ))}
                </Box>
                <IconButton aria-label={t("appSettings.subprocessors.remove", { name: entry.name })} onClick={() => setRemoving(entry)} size="small">
                  <TrashIcon fontSize="small" />
                </IconButton>
              </Paper>
            ))}
          </Box>
        ))}
      <AddSubprocessorDialog open={adding} saving={update.isPending} onClose={() => setAdding(false)} onAdd={(entry) => saveList([...list, entry])} />
      <ConfirmDialog
        open={removing !== null}
        onClose={() => setRemoving(null)}
        onConfirm={() => {
          if (removing === null) return;
          void saveList(list.filter((entry) => entry.id !== removing.id)).then((saved) => saved && setRemoving(null));
        }}
        title={t("appSettings.subprocessors.removeTitle")}
        message={t("appSettings.subprocessors.removeBody")}
        confirmText={t("appSettings.subprocessors.removeConfirm")}
        cancelText={t("common.cancel")}
        confirmColor="error"
        severity="warning"
        loading={update.isPending}
      />
    </SectionCard>
  );
}
