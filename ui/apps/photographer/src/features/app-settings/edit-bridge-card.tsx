// The editor and the two folders the edit bridge exchanges photos through.
// They live in the profile; after a save they are mirrored into the core's
// bridge configuration, whose failure is shown with a retry.
import { useApiClient } from "@lumenfold/api-client";
import { createLogger } from "@lumenfold/workspace-core";
import {
  AppButton,
  ArrowsRightLeftIcon,
  DESKTOP_EDITORS,
  FolderOpenIcon,
  FormSelect,
  FormTextField,
  SectionCard,
  type PhotographerProfile,
} from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import CircularProgress from "@mui/material/CircularProgress";
import Typography from "@mui/material/Typography";
import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

import { EditableSection, ViewValue } from "../profile/sections/editable-section";
import { useProfile } from "../profile/use-profile";
import { useUpdateProfile } from "../profile/use-update-profile";
import { inShell } from "../shell-bridge/shell";
import { workspaceOf, writeBridgeConfig, type BridgeForm, type Editor, type Workspace } from "./bridge-config";
import { LightroomPluginBlock } from "./lightroom-plugin-block";
import { pickConfiguredRoot, useDefaultEditBridgeRoots } from "./settings-queries";

const log = createLogger("app-settings/edit-bridge");


const formOf = (workspace: Workspace | undefined): BridgeForm => ({
  editor: workspace?.editor ?? "",
  outbox: workspace?.editorOutboxRoot ?? "",
  inbox: workspace?.editorInboxRoot ?? "",
});

export function EditBridgeCard() {
  const { t } = useTranslation("common");
  const profile = useProfile();
  const title = t("appSettings.editBridge.title");
  const description = t("appSettings.editBridge.description");
  if (profile.data === undefined) {
    return (
      <SectionCard icon={<ArrowsRightLeftIcon />} title={title} description={description}>
        {profile.isError ? (
          <Alert severity="error">{t("engagements:ingest.settings.loadError")}</Alert>
        ) : (
          <Box sx={{ display: "flex", alignItems: "center", gap: 1 }}>
            <CircularProgress size={20} aria-label={title} />
            <Typography variant="body2" color="text.secondary">
              {description}
            </Typography>
          </Box>
        )}
      </SectionCard>
    );
  }
  return <EditBridgeSection profile={profile.data} />;
}

function EditBridgeSection({ profile }: { profile: PhotographerProfile }) {
  const { t, i18n } = useTranslation("common");
  const client = useApiClient();
  const queryClient = useQueryClient();
  const update = useUpdateProfile();
  const stored = profile.desktopWorkspace;
  const [editing, setEditing] = useState(false);
  const [form, setForm] = useState<BridgeForm>(() => formOf(stored));
  const [saveFailed, setSaveFailed] = useState(false);
  // The folders whose configuration write failed, offered again by Retry.
  const [configFailed, setConfigFailed] = useState<{ outboxRoot: string; inboxRoot: string } | null>(null);
  const withFolders = form.editor !== "" && form.editor !== "none";
  const defaults = useDefaultEditBridgeRoots(editing && withFolders);

  // While editing with an editor that uses folders, an empty folder takes the core's default.
  const defaultRoots = defaults.data;
  useEffect(() => {
    if (!editing || !withFolders || defaultRoots === undefined) return;
    setForm((previous) =>
      previous.outbox !== "" && previous.inbox !== ""
        ? previous
        : { ...previous, outbox: previous.outbox || defaultRoots.outboxRoot, inbox: previous.inbox || defaultRoots.inboxRoot },
    );
  }, [editing, withFolders, defaultRoots]);

  const writeConfig = (folders: { outboxRoot: string; inboxRoot: string }) => {
    setConfigFailed(null);
    writeBridgeConfig(queryClient, client, folders, i18n.language).catch((error: unknown) => {
      log.error("Failed to write edit-bridge config", { error });
      setConfigFailed(folders);
    });
  };

  const save = () => {
    if (form.editor === "") return;
    const choice = { ...form, editor: form.editor };
    setSaveFailed(false);
    update.mutate(
      { desktopWorkspace: workspaceOf(stored, choice) },
      {
        onSuccess: () => {
          if (choice.editor !== "none" && choice.outbox !== "" && choice.inbox !== "" && inShell()) {
            writeConfig({ outboxRoot: choice.outbox, inboxRoot: choice.inbox });
          }
          setEditing(false);
        },
        onError: () => setSaveFailed(true),
      },
    );
  };

  const browse = async (kind: "editorOutbox" | "editorInbox") => {
    const field = kind === "editorOutbox" ? "outbox" : "inbox";
    const titleKey = kind === "editorOutbox" ? "engagements:ingest.settings.outboxRootLabel" : "engagements:ingest.settings.inboxRootLabel";
    try {
      const chosen = await pickConfiguredRoot(kind, t(titleKey));
      if (chosen !== null) setForm((previous) => ({ ...previous, [field]: chosen }));
    } catch (error) {
      log.warn("Editor folder picker failed", { error, kind });
    }
  };

  const canSave = form.editor !== "" && (form.editor === "none" || (form.outbox !== "" && form.inbox !== ""));
  const editorLabel = (editor: Editor) => t(`engagements:ingest.settings.editor.${editor}`);
  const storedEditor = stored?.editor;

  const folderField = (kind: "editorOutbox" | "editorInbox") => {
    const outbox = kind === "editorOutbox";
    const key = outbox ? "outbox" : "inbox";
    return (
      <Box sx={{ display: "flex", flexDirection: "column", gap: 1 }}>
        <Typography variant="body2" color="text.secondary">
          {t(outbox ? "engagements:ingest.settings.outboxRootHelp" : "engagements:ingest.settings.inboxRootHelp")}
        </Typography>
        <Box sx={{ display: "flex", alignItems: "flex-end", gap: 1 }}>
          <Box sx={{ flex: 1 }}>
            <FormTextField
              id={`edit-bridge-${key}`}
              label={t(outbox ? "engagements:ingest.settings.outboxRootLabel" : "engagements:ingest.settings.inboxRootLabel")}
              value={form[key]}
              readOnly
              fullWidth
            />
          </Box>
          {inShell() && (
            <AppButton
              variant="outlined"
              startIcon={<FolderOpenIcon />}
              aria-label={t(outbox ? "engagements:ingest.settings.pickOutboxRootAria" : "engagements:ingest.settings.pickInboxRootAria")}
              onClick={() => void browse(kind)}
            >
              {t(outbox ? "engagements:ingest.settings.pickOutboxRoot" : "engagements:ingest.settings.pickInboxRoot")}
            </AppButton>
          )}
        </Box>
      </Box>
    );
  };

  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <EditableSection
        icon={<ArrowsRightLeftIcon />}
        title={t("appSettings.editBridge.title")}
        description={t("appSettings.editBridge.description")}
        editing={editing}
        saving={update.isPending}
        canSave={canSave}
        onEdit={() => {
          setForm(formOf(stored));
          setSaveFailed(false);
          setEditing(true);
        }}
        onCancel={() => setEditing(false)}
        onSave={save}
        view={
          <>
            <Box component="dl" sx={{ m: 0 }}>
              <ViewValue label={t("engagements:ingest.settings.editorLabel")} value={storedEditor === undefined ? "" : editorLabel(storedEditor)} />
              {storedEditor !== undefined && storedEditor !== "none" && (
                <>
                  <ViewValue label={t("engagements:ingest.settings.outboxRootLabel")} value={stored?.editorOutboxRoot ?? ""} />
                  <ViewValue label={t("engagements:ingest.settings.inboxRootLabel")} value={stored?.editorInboxRoot ?? ""} />
                </>
              )}
            </Box>
            {configFailed !== null && (
              <Alert
                severity="error"
                sx={{ mt: 2 }}
                action={
                  <AppButton color="inherit" size="small" onClick={() => writeConfig(configFailed)}>
                    {t("common.retry")}
                  </AppButton>
                }
              >
                {t("appSettings.editBridge.configError")}
              </Alert>
            )}
            {storedEditor === "lightroom_classic" && inShell() && <LightroomPluginBlock />}
          </>
        }
        form={
          <>
            {saveFailed && <Alert severity="error">{t("common.saveError")}</Alert>}
            <FormSelect<Editor | "">
              id="edit-bridge-editor"
              label={t("engagements:ingest.settings.editorLabel")}
              value={form.editor}
              onChange={(event) => setForm((previous) => ({ ...previous, editor: event.target.value as Editor | "" }))}
              native
              fullWidth
              inputProps={{ "aria-labelledby": "edit-bridge-editor-label" }}
            >
              {form.editor === "" && <option value="" disabled />}
              {DESKTOP_EDITORS.map((editor) => (
                <option key={editor} value={editor}>
                  {editorLabel(editor)}
                </option>
              ))}
            </FormSelect>
            {withFolders && (
              <>
                {folderField("editorOutbox")}
                {folderField("editorInbox")}
              </>
            )}
          </>
        }
      />
    </Box>
  );
}
