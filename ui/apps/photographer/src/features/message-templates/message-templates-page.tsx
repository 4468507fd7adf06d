// The message templates view: the parent message, edited in place and saved
// as it changes, and the school's introduction text.
import Alert from "@mui/material/Alert";
import Button from "@mui/material/Button";
import Paper from "@mui/material/Paper";
import Skeleton from "@mui/material/Skeleton";
import Stack from "@mui/material/Stack";
import Typography from "@mui/material/Typography";
import { createLogger, MESSAGE_VARIABLES, type MessageDocument } from "@lumenfold/workspace-core";
import { PageLayout, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { useEffect, useMemo, useState, type ComponentType, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { useProfile } from "../profile/use-profile";
import type { MessageEditorProps } from "./message-editor";
import { SchoolIntroText } from "./school-intro";
import { useParentMessageAutosave } from "./use-autosave";

const log = createLogger("message-editor");

function Section({ children }: { children: ReactNode }) {
  return (
    <Paper variant="outlined" component="section" sx={{ p: 3 }}>
      {children}
    </Paper>
  );
}

export function MessageTemplatesPage() {
  const { t } = useTranslation("common");
  const profile = useProfile();
  return (
    <div data-screen="message-templates">
      <PageLayout title={t("messageTemplates.title")}>
        <Stack spacing={3}>
          <Section>
            <Typography variant="h6" component="h2">
              {t("messageTemplates.parentMessage.heading")}
            </Typography>
            <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
              {t("messageTemplates.parentMessage.description")}
            </Typography>
            <Typography id="parent-message-template-label" variant="subtitle2" component="p" sx={{ mb: 1 }}>
              {t("messageTemplates.parentMessage.caption")}
            </Typography>
            {profile.data === undefined ? (
              <Skeleton variant="rounded" height={200} data-testid="message-template-skeleton" />
            ) : (
              <ParentMessage profile={profile.data} />
            )}
          </Section>
          <Section>
            <Typography variant="h6" component="h2">
              {t("messageTemplates.schoolIntro.heading")}
            </Typography>
            <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
              {t("messageTemplates.schoolIntro.description")}
            </Typography>
            <SchoolIntroText
              body={t("messageTemplates.schoolIntro.body", {
                engagement: { parentEnrollmentLink: "{{engagement.parentEnrollmentLink}}" },
                interpolation: { escapeValue: false },
              })}
              linkLabel={t("messageTemplates.variables.parentEnrollmentLink")}
            />
          </Section>
        </Stack>
      </PageLayout>
    </div>
  );
}

function useLazyEditor(): ComponentType<MessageEditorProps> | null {
  const [editor, setEditor] = useState<ComponentType<MessageEditorProps> | null>(null);
  useEffect(() => {
    let live = true;
    import("./message-editor").then(
      (module) => {
        if (live) setEditor(() => module.MessageEditor);
      },
      (error: unknown) => log.error("Message editor failed to load", { error }),
    );
    return () => {
      live = false;
    };
  }, []);
  return editor;
}

function ParentMessage({ profile }: { profile: PhotographerProfile }) {
  const { t } = useTranslation("common");
  const Editor = useLazyEditor();
  // The view's own document: the cache may change under it (a save's answer),
  // but never what is being typed.
  const [doc, setDoc] = useState<MessageDocument | undefined>(
    () => (profile.messageTemplates?.parentMessage ?? undefined) as MessageDocument | undefined,
  );
  const { schedule, retry, failed } = useParentMessageAutosave(profile.messageTemplates);
  const labels = useMemo(
    () => ({
      bold: t("messageTemplates.editor.bold"),
      italic: t("messageTemplates.editor.italic"),
      link: t("messageTemplates.editor.link"),
      bulletList: t("messageTemplates.editor.bulletList"),
      orderedList: t("messageTemplates.editor.orderedList"),
      insertVariable: t("messageTemplates.editor.insertVariable"),
      toolbar: t("messageTemplates.editor.toolbar"),
      editor: t("messageTemplates.editor.name"),
      noMatches: t("messageTemplates.editor.noMatches"),
      url: t("messageTemplates.editor.url"),
      urlName: t("messageTemplates.editor.urlName"),
      urlPlaceholder: t("messageTemplates.editor.urlPlaceholder"),
      urlInvalid: t("messageTemplates.editor.urlInvalid"),
      remove: t("messageTemplates.editor.remove"),
      apply: t("messageTemplates.editor.apply"),
    }),
    [t],
  );

  return (
    <>
      {Editor === null ? (
        <Skeleton variant="rounded" height={160} aria-busy="true" role="status" data-testid="message-editor-loading" />
      ) : (
        <Editor
          value={doc}
          onChange={(next) => {
            setDoc(next);
            schedule(next);
          }}
          variables={MESSAGE_VARIABLES}
          translate={(key) => t(key)}
          toolbarLabels={labels}
          placeholder={t("messageTemplates.parentMessage.placeholder")}
          minHeight={160}
        />
      )}
      {failed && (
        <Alert
          severity="error"
          sx={{ mt: 2 }}
          action={
            <Button color="inherit" size="small" onClick={retry}>
              {t("messageTemplates.parentMessage.retry")}
            </Button>
          }
        >
          {t("messageTemplates.parentMessage.saveFailed")}
        </Alert>
      )}
    </>
  );
}
