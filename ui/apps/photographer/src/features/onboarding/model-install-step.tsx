import { AppButton, SpinningCameraLogo } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { useEffect, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { gigabytes, overallPhase } from "./model-install-state";
import type { StepProps } from "./step-props";
import { isStepComplete } from "./steps";
import type { CompletionSave } from "./use-completion-save";
import { useModelInstall } from "./use-model-install";
import { useModelManifest } from "./use-model-manifest";

interface ModelInstallStepProps extends StepProps {
  completion: CompletionSave;
  onLockChange(locked: boolean): void;
}

function Notice({ title, body, action }: { title?: string; body: string; action?: ReactNode }) {
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2, alignItems: "flex-start" }}>
      {title !== undefined && (
        <Typography variant="h6" component="h3">
          {title}
        </Typography>
      )}
      <Typography>{body}</Typography>
      {action}
    </Box>
  );
}

export function ModelInstallStep({ profile, review, proceed, completion, onLockChange }: ModelInstallStepProps) {
  const { t, i18n } = useTranslation("common");
  const manifest = useModelManifest(true);
  const models = manifest.data?.models;
  const install = useModelInstall(models);
  const phase = overallPhase(models ?? [], install.states);
  const complete = isStepComplete("modelInstall", profile, null);
  const saveStarted = useRef(false);

  useEffect(() => {
    if (review || complete || phase !== "ready" || saveStarted.current) return;
    saveStarted.current = true;
    completion.save();
  }, [review, complete, phase, completion]);

  const locked = phase === "downloading" || phase === "verifying" || completion.status === "saving";
  useEffect(() => onLockChange(locked), [locked, onLockChange]);
  useEffect(() => () => onLockChange(false), [onLockChange]);

  const refusal = install.disk.kind === "checking" ? install.disk.previous : install.disk.kind === "short" || install.disk.kind === "unknown" ? install.disk : undefined;
  const tryAgain = <AppButton onClick={() => completion.save()}>{t("onboarding.install.tryAgain")}</AppButton>;
  let body: ReactNode;
  if (!review && phase === "ready" && completion.status === "failed") {
    body = <Notice body={t("onboarding.install.saveFailed")} action={tryAgain} />;
  } else if (review) {
    body = (
      <Notice
        title={t("onboarding.install.readyTitle")}
        body={t("onboarding.install.readyBody")}
        action={<AppButton onClick={proceed}>{t("onboarding.install.continueWorkspace")}</AppButton>}
      />
    );
  } else if (manifest.isError && models === undefined) {
    body = (
      <Notice
        body={t("onboarding.install.manifestFailed")}
        action={<AppButton onClick={() => void manifest.refetch()}>{t("onboarding.install.tryAgain")}</AppButton>}
      />
    );
  } else if (refusal !== undefined) {
    const shown = refusal;
    const checkAgain = (
      <AppButton disabled={install.disk.kind === "checking"} onClick={install.checkAgain}>
        {t("onboarding.install.checkAgain")}
      </AppButton>
    );
    body =
      shown.kind === "short" ? (
        <Notice
          title={t("onboarding.install.diskTitle")}
          body={t("onboarding.install.diskBody", {
            required: gigabytes(shown.report.requiredBytes, i18n.language),
            mount: shown.report.mount,
            available: gigabytes(shown.report.availableBytes, i18n.language),
          })}
          action={checkAgain}
        />
      ) : (
        <Notice title={t("onboarding.install.diskUnknownTitle")} body={t("onboarding.install.diskUnknownBody")} action={checkAgain} />
      );
  } else if (phase === "failed") {
    body = (
      <Notice
        body={t("onboarding.install.failed")}
        action={
          <AppButton
            onClick={() => {
              void manifest.refetch().then((result) => {
                if (result.data !== undefined) install.retryFailed(result.data.models);
              });
            }}
          >
            {t("onboarding.install.tryAgain")}
          </AppButton>
        }
      />
    );
  } else {
    const status =
      phase === "ready" && completion.status === "saving"
        ? t("onboarding.install.statusSaving")
        : phase === "verifying"
          ? t("onboarding.install.statusVerifying")
          : phase === "downloading"
            ? t("onboarding.install.statusDownloading")
            : t("onboarding.install.statusPending");
    body = (
      <Box sx={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 2, py: 2 }}>
        <SpinningCameraLogo size={192} title={t("onboarding.install.finishing")} />
        <Typography role="status">{status}</Typography>
        {completion.slow && (
          <Alert severity="warning" action={<AppButton variant="text" color="inherit" size="small" onClick={() => completion.save()}>{t("onboarding.install.tryAgain")}</AppButton>}>
            {t("onboarding.install.slow")}
          </Alert>
        )}
      </Box>
    );
  }

  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <Typography variant="h5" component="h2">
        {t("onboarding.install.title")}
      </Typography>
      {body}
    </Box>
  );
}
