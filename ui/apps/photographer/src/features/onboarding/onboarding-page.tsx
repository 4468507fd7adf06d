// /onboarding: the terms gate, then the wizard, until onboarding is complete.
import { CURRENT_TERMS_VERSION, FullScreenLoading, isOnboardingComplete } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import { Navigate } from "@tanstack/react-router";
import { useTranslation } from "react-i18next";

import { useProfile } from "../profile/use-profile";
import { OnboardingWizard } from "./onboarding-wizard";
import { TermsGate } from "./terms-gate";
import { useCompletionSave } from "./use-completion-save";

export function OnboardingPage() {
  const { t } = useTranslation("common");
  const read = useProfile();
  const completion = useCompletionSave();
  const profile = read.data;

  if (read.isPending) return <FullScreenLoading label={t("onboarding.loadingProfile")} />;
  // The completion save leads on by itself once its answer is in.
  if (profile !== undefined && isOnboardingComplete(profile) && !completion.started) return <Navigate to="/dashboard/scheduling" replace />;

  return (
    <Box data-screen="onboarding" component="main" sx={{ minHeight: "100vh", bgcolor: "background.default", py: { xs: 3, sm: 6 }, px: 2 }}>
      <Box sx={{ maxWidth: 880, mx: "auto" }}>
        {profile !== undefined && profile.tosAcceptance?.version !== CURRENT_TERMS_VERSION ? (
          <TermsGate />
        ) : (
          <OnboardingWizard profile={profile} completion={completion} />
        )}
      </Box>
    </Box>
  );
}
