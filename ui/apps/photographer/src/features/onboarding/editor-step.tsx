import { createLogger } from "@lumenfold/workspace-core";
import Box from "@mui/material/Box";
import Chip from "@mui/material/Chip";
import FormControlLabel from "@mui/material/FormControlLabel";
import Paper from "@mui/material/Paper";
import Radio from "@mui/material/Radio";
import RadioGroup from "@mui/material/RadioGroup";
import Typography from "@mui/material/Typography";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { invokeCore } from "../shell-bridge/core-commands";
import { StepActions } from "./step-actions";
import type { StepProps } from "./step-props";

const log = createLogger("onboarding");

const CHOICES = ["lightroom_classic", "other", "none"] as const;
type EditorChoice = (typeof CHOICES)[number];

const isChoice = (value: unknown): value is EditorChoice => CHOICES.includes(value as EditorChoice);

export function EditorStep({ profile, saveAndContinue }: StepProps) {
  const { t } = useTranslation("common");
  const stored = profile?.desktopWorkspace?.editor;
  const [choice, setChoice] = useState<EditorChoice>(isChoice(stored) ? stored : "lightroom_classic");
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);

  const submit = async () => {
    setFailed(false);
    setSaving(true);
    const workspace = profile?.desktopWorkspace;
    let saved = false;
    if (choice === "none") {
      saved = await saveAndContinue({ desktopWorkspace: { ...workspace, editor: "none" } });
    } else {
      try {
        const roots = await invokeCore("get_default_edit_bridge_roots");
        saved = await saveAndContinue({
          desktopWorkspace: { ...workspace, editor: choice, editorOutboxRoot: roots.outboxRoot, editorInboxRoot: roots.inboxRoot },
        });
      } catch (error) {
        log.warn("Default editor folders unavailable", { error });
      }
    }
    setSaving(false);
    setFailed(!saved);
  };

  const labels: Record<EditorChoice, { title: string; body: string }> = {
    lightroom_classic: { title: t("onboarding.editor.lightroom"), body: t("onboarding.editor.lightroomBody") },
    other: { title: t("onboarding.editor.other"), body: t("onboarding.editor.otherBody") },
    none: { title: t("onboarding.editor.none"), body: t("onboarding.editor.noneBody") },
  };

  return (
    <Box
      component="form"
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
      sx={{ display: "flex", flexDirection: "column", gap: 2 }}
    >
      <Typography variant="h5" component="h2" id="onboarding-editor-title">
        {t("onboarding.editor.title")}
      </Typography>
      <RadioGroup aria-labelledby="onboarding-editor-title" value={choice} onChange={(event) => isChoice(event.target.value) && setChoice(event.target.value)} sx={{ gap: 1.5 }}>
        {CHOICES.map((value) => (
          <Paper
            key={value}
            variant="outlined"
            sx={{ p: 2, borderColor: choice === value ? "primary.main" : "divider", borderWidth: choice === value ? 2 : 1 }}
          >
            <FormControlLabel
              value={value}
              disabled={saving}
              control={<Radio />}
              sx={{ alignItems: "flex-start", m: 0, width: "100%" }}
              label={
                <Box sx={{ pt: 1 }}>
                  <Box sx={{ display: "flex", alignItems: "center", gap: 1 }}>
                    <Typography sx={{ fontWeight: 600 }}>{labels[value].title}</Typography>
                    {value === "lightroom_classic" && <Chip size="small" color="primary" label={t("onboarding.editor.recommended")} />}
                  </Box>
                  <Typography variant="body2" color="text.secondary">
                    {labels[value].body}
                  </Typography>
                </Box>
              }
            />
          </Paper>
        ))}
      </RadioGroup>
      <StepActions saving={saving} failed={failed} />
    </Box>
  );
}
