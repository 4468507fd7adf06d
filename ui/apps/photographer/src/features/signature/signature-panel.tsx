// The photographer's signature: shown during onboarding and on the settings page.
import {
  AppButton,
  hasSignatureMismatch,
  SectionCard,
  SignatureCapture,
  type SignatureCaptureHandle,
  type SignatureMode,
} from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Checkbox from "@mui/material/Checkbox";
import FormControlLabel from "@mui/material/FormControlLabel";
import Typography from "@mui/material/Typography";
import { useEffect, useRef, useState, type ReactElement } from "react";
import { useTranslation } from "react-i18next";

import { useAuth } from "../auth/auth-context";
import { useErrorReference } from "../logging/use-error-reference";
import { useProfile } from "../profile/use-profile";
import { adoptionErrorKey } from "./adoption-error";
import { useAdoptSignature } from "./use-adopt-signature";

export interface SignaturePanelProps {
  /** Called once a signature has been adopted and saved. */
  onAdopted?: () => void;
}

export const SIGNATURE_PANEL_ANCHOR = "signature-adoption";

export function SignaturePanel({ onAdopted }: SignaturePanelProps): ReactElement | null {
  const { t } = useTranslation("common");
  const profile = useProfile().data;
  const { user } = useAuth();
  const adopt = useAdoptSignature();
  const captureRef = useRef<SignatureCaptureHandle | null>(null);
  const authority = profile?.signingAuthority;
  const [updating, setUpdating] = useState(false);
  const [mode, setMode] = useState<SignatureMode>("type");
  const [typedName, setTypedName] = useState(authority?.name ?? "");
  const [drawn, setDrawn] = useState(false);
  const [ticked, setTicked] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const reference = useErrorReference(adopt.error);
  const authorityName = authority?.name ?? "";
  // The typed name starts as the signing authority's, also when it arrives or changes later.
  useEffect(() => setTypedName(authorityName), [authorityName]);
  if (profile === undefined) return null;

  const adoption = profile.signatureAdoption;
  const stale = adoption !== undefined && hasSignatureMismatch(profile);
  const email = (user?.email ?? "").trim();
  const showPad = authority !== undefined && (adoption === undefined || stale || updating);

  const reset = () => {
    setUpdating(false);
    setMode("type");
    setTypedName(authority?.name ?? "");
    setDrawn(false);
    setTicked(false);
    setProblem(null);
    adopt.reset();
  };

  const submit = async () => {
    setProblem(null);
    adopt.reset();
    if (!ticked) return setProblem(t("onboarding.signaturePanel.errors.tick"));
    if (email === "") return setProblem(t("onboarding.signaturePanel.errors.email"));
    if (mode === "type" && typedName.trim() === "") return setProblem(t("onboarding.signaturePanel.errors.typeName"));
    let dataUrl: string | null;
    try {
      dataUrl = (await captureRef.current?.getSignatureDataUrl()) ?? null;
    } catch {
      return setProblem(t("onboarding.signaturePanel.errors.image"));
    }
    if (dataUrl === null) return setProblem(t("onboarding.signaturePanel.errors.drawFirst"));
    adopt.mutate(
      { signatureDataUrl: dataUrl, email },
      {
        onSuccess: () => {
          reset();
          onAdopted?.();
        },
      },
    );
  };

  const canAdopt = ticked && email !== "" && (mode === "type" ? typedName.trim() !== "" : drawn) && !adopt.isPending;
  const failure = adopt.isError ? t(adoptionErrorKey(adopt.error)) : null;

  return (
    <SectionCard
      id={SIGNATURE_PANEL_ANCHOR}
      title={t("onboarding.signaturePanel.title")}
      description={t("onboarding.signaturePanel.description")}
      descriptionDisplay="text"
    >
      <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
        {authority === undefined && <Alert severity="warning">{t("onboarding.signaturePanel.authorityMissing")}</Alert>}
        {stale && <Alert severity="warning">{t("onboarding.signaturePanel.stale")}</Alert>}
        {adoption !== undefined && !stale && (
          <Box>
            <Typography variant="body1">
              {t("onboarding.signaturePanel.adoptedBy", { name: adoption.adoptedAuthorityName, title: adoption.adoptedAuthorityTitle })}
            </Typography>
            <Typography variant="body2" color="text.secondary">
              {t("onboarding.signaturePanel.adoptedOn", {
                date: new Date(adoption.adoptedAt).toLocaleString(undefined, { dateStyle: "long", timeStyle: "short" }),
              })}
            </Typography>
            {!updating && (
              <AppButton variant="outlined" size="small" sx={{ mt: 1 }} onClick={() => setUpdating(true)}>
                {t("onboarding.signaturePanel.update")}
              </AppButton>
            )}
          </Box>
        )}
        {showPad && (
          <>
            <SignatureCapture
              ref={captureRef}
              mode={mode}
              onModeChange={setMode}
              typedName={typedName}
              onTypedNameChange={setTypedName}
              onDrawChange={setDrawn}
              disabled={adopt.isPending}
              labels={{
                modeToggleAriaLabel: t("onboarding.signaturePanel.modeLabel"),
                typeTabLabel: t("onboarding.signaturePanel.type"),
                drawTabLabel: t("onboarding.signaturePanel.draw"),
                typedNameLabel: t("onboarding.signaturePanel.fullName"),
                typedPreviewAriaLabel: t("onboarding.signaturePanel.preview"),
                canvasInstructions: t("onboarding.signaturePanel.drawHint"),
                canvasAriaLabel: t("onboarding.signaturePanel.canvas"),
                clearButtonLabel: t("onboarding.signaturePanel.clear"),
              }}
            />
            <Typography variant="body2" color="text.secondary">
              {t("onboarding.signaturePanel.attestation")}
            </Typography>
            <FormControlLabel
              control={<Checkbox checked={ticked} onChange={(event) => setTicked(event.target.checked)} disabled={adopt.isPending} />}
              label={t("onboarding.signaturePanel.attestationCheckbox")}
            />
            {(problem !== null || failure !== null) && (
              <Alert severity="error" role="alert">
                {problem ?? failure}
                {problem === null && reference !== undefined && (
                  <Typography variant="caption" component="div">
                    {reference}
                  </Typography>
                )}
              </Alert>
            )}
            <Box sx={{ display: "flex", gap: 1 }}>
              <AppButton disabled={!canAdopt} onClick={() => void submit()}>
                {adopt.isPending ? t("onboarding.signaturePanel.adopting") : t("onboarding.signaturePanel.adopt")}
              </AppButton>
              {updating && !stale && (
                <AppButton variant="text" disabled={adopt.isPending} onClick={reset}>
                  {t("onboarding.signaturePanel.keep")}
                </AppButton>
              )}
            </Box>
          </>
        )}
      </Box>
    </SectionCard>
  );
}
