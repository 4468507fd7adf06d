// Restoring an archived school, and the danger zone: archive, or remove in
// two steps with the school's name typed; the service decides the outcome.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Paper from "@mui/material/Paper";
import TextField from "@mui/material/TextField";
import Typography from "@mui/material/Typography";
import { ConfirmDialog, useToast } from "@lumenfold/workspace-ui";
import { useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { Trans, useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import type { School } from "./school-record";
import type { RemovalPlan } from "./school-rules";
import { useRemoveSchool, useRestoreSchool } from "./use-schools";

export function RestoreSection({ school }: { school: School }) {
  const { t } = useTranslation("schools");
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const restore = useRestoreSchool();
  const run = () =>
    restore.mutate(school.id, {
      onSuccess: () => {
        capture("school_unarchived", { schoolId: school.id, photographerId: school.photographerId });
        showToast(t("unarchive.successToast", { schoolName: school.name }), "success");
      },
      onError: () => showToast(t("unarchive.error.generic"), "error"),
    });
  return (
    <Paper variant="outlined" sx={{ p: 3 }} component="section" aria-labelledby="school-restore">
      <Typography id="school-restore" variant="h5" sx={{ mb: 1 }}>
        {t("sections.restore")}
      </Typography>
      <Typography sx={{ mb: 2 }}>{t("detail.archivedBanner")}</Typography>
      <Button variant="contained" onClick={run} loading={restore.isPending}>
        {t("unarchive.button")}
      </Button>
    </Paper>
  );
}

type Step = "archive" | "remove" | "type" | undefined;

export function DangerZone({ school, plan }: { school: School; plan: Exclude<RemovalPlan, { mode: "already_archived" }> }) {
  const { t } = useTranslation("schools");
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const navigate = useNavigate();
  const remove = useRemoveSchool();
  const [step, setStep] = useState<Step>();
  const [typed, setTyped] = useState("");
  const fromRemoveDialog = step === "type";
  const matches = typed.trim().toLowerCase() === school.name.trim().toLowerCase();

  const run = () =>
    remove.mutate(school.id, {
      onSuccess: (result) => {
        const ids = { schoolId: school.id, photographerId: school.photographerId };
        if (result.mode === "hard_delete") {
          capture("school_removed", ids);
          showToast(t("remove.successToast", { schoolName: school.name }), "success");
        } else {
          capture("school_archived", { ...ids, reasons: result.reasons ?? [] });
          showToast(t("archive.successToast", { schoolName: school.name }), fromRemoveDialog ? "info" : "success");
        }
        setStep(undefined);
        void navigate({ to: "/dashboard/schools" });
      },
      onError: () => showToast(fromRemoveDialog ? t("remove.error.generic") : t("archive.error.generic"), "error"),
    });

  const description =
    plan.mode === "hard_delete" ? "dangerZone.description.remove" : plan.mode === "blocked" ? "dangerZone.description.blocked" : "dangerZone.description.archive";
  return (
    <Paper variant="outlined" sx={{ p: 3, borderColor: "error.main" }} component="section" aria-labelledby="school-danger">
      <Typography id="school-danger" variant="h5" color="error" sx={{ mb: 1 }}>
        {t("dangerZone.title")}
      </Typography>
      <Typography sx={{ mb: 2 }}>{t(description)}</Typography>
      {plan.mode === "hard_delete" ? (
        <Button color="error" variant="outlined" onClick={() => setStep("remove")}>
          {t("remove.menuItem")}
        </Button>
      ) : (
        <Button color="error" variant="outlined" disabled={plan.mode === "blocked"} onClick={() => setStep("archive")}>
          {t("archive.menuItem")}
        </Button>
      )}

      <ConfirmDialog
        open={step === "archive"}
        loading={remove.isPending}
        onClose={() => setStep(undefined)}
        onConfirm={run}
        title={t("archive.title")}
        message={
          <>
            <Typography>{t("archive.body", { schoolName: school.name })}</Typography>
            <Typography variant="body2" color="text.secondary" sx={{ mt: 1 }}>
              {t("archive.retentionNote")}
            </Typography>
          </>
        }
        confirmText={t("archive.confirmButton")}
        cancelText={t("archive.cancelButton")}
        confirmColor="error"
      />
      <ConfirmDialog
        open={step === "remove"}
        onClose={() => setStep(undefined)}
        onConfirm={() => {
          setTyped("");
          setStep("type");
        }}
        title={t("remove.title")}
        message={t("remove.warningIntro", { schoolName: school.name })}
        confirmText={t("remove.continueButton")}
        cancelText={t("remove.cancelButton")}
        confirmColor="error"
      />
      <ConfirmDialog
        open={step === "type"}
        loading={remove.isPending}
        onClose={() => setStep(undefined)}
        onConfirm={run}
        confirmDisabled={!matches}
        title={t("remove.confirmTitle")}
        message={
          <Box>
            <Alert severity="error" sx={{ mb: 2 }}>
              {t("remove.confirmAlert")}
            </Alert>
            <Typography sx={{ mb: 1 }}>
              <Trans t={t} i18nKey="remove.typePrompt" values={{ schoolName: school.name }} components={{ bold: <strong /> }} />
            </Typography>
            <TextField size="small" fullWidth label={t("remove.typeLabel")} value={typed} onChange={(event) => setTyped(event.target.value)} />
          </Box>
        }
        confirmText={t("remove.confirmButton")}
        cancelText={t("remove.cancelButton")}
        confirmColor="error"
      />
    </Paper>
  );
}
