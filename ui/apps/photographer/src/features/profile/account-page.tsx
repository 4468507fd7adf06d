// The Account page: language, appearance, the usage-data choice and log out.
import { useApiClient } from "@lumenfold/api-client";
import { createLogger } from "@lumenfold/workspace-core";
import { AppButton, FormSection, FormSelect, PageLayout, useThemeMode, useToast, type ThemeMode } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import FormControlLabel from "@mui/material/FormControlLabel";
import Switch from "@mui/material/Switch";
import ToggleButton from "@mui/material/ToggleButton";
import ToggleButtonGroup from "@mui/material/ToggleButtonGroup";
import { useNavigate } from "@tanstack/react-router";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAuth } from "../auth/auth-context";
import { useShareImprovementLogs } from "../logging/use-share-improvement-logs";

const LANGUAGES = ["en", "es", "fr"] as const;
const APPEARANCES: readonly ThemeMode[] = ["system", "light", "dark"];
const languageLog = createLogger("language-switcher");
const shellLog = createLogger("app-shell");

function LanguageSection() {
  const { t, i18n } = useTranslation("common");
  const current = LANGUAGES.find((code) => i18n.resolvedLanguage === code || i18n.language === code) ?? "en";
  return (
    <FormSection title={t("profile.language.title")} description={t("profile.language.description")}>
      <Box sx={{ minWidth: 120, display: "inline-block" }}>
        <FormSelect<string>
          id="language-switcher"
          native
          size="small"
          label={t("shared:languageSwitcher.label")}
          value={current}
          inputProps={{ "aria-labelledby": "language-switcher-label" }}
          onChange={(event) => {
            const language = String(event.target.value);
            languageLog.info("Language changed", { language });
            void i18n.changeLanguage(language);
          }}
        >
          {LANGUAGES.map((code) => (
            <option key={code} value={code}>
              {t(`profile.languages.${code}`)}
            </option>
          ))}
        </FormSelect>
      </Box>
    </FormSection>
  );
}

function AppearanceSection() {
  const { t } = useTranslation("common");
  const { mode, setMode } = useThemeMode();
  return (
    <FormSection title={t("shared:appearance.title")} description={t("profile.appearance.description")}>
      <ToggleButtonGroup
        exclusive
        size="small"
        value={mode}
        aria-label={t("shared:appearance.title")}
        onChange={(_event, value: ThemeMode | null) => {
          if (value !== null) setMode(value);
        }}
      >
        {APPEARANCES.map((value) => (
          <ToggleButton key={value} value={value}>
            {t(`shared:appearance.${value}`)}
          </ToggleButton>
        ))}
      </ToggleButtonGroup>
    </FormSection>
  );
}

function UsageDataSection() {
  const { t } = useTranslation("common");
  const { user } = useAuth();
  const share = useShareImprovementLogs(useApiClient(), user !== null);
  return (
    <FormSection title={t("shared:shareLogs.title")} description={t("shared:shareLogs.description")}>
      <FormControlLabel
        control={<Switch checked={share.enabled} onChange={(event) => share.setEnabled(event.target.checked)} />}
        label={t("shared:shareLogs.toggleLabel")}
      />
    </FormSection>
  );
}

function LogOutSection() {
  const { t } = useTranslation("common");
  const { signOut } = useAuth();
  const { showToast } = useToast();
  const navigate = useNavigate();
  const running = useRef(false);
  const [signingOut, setSigningOut] = useState(false);

  const logOut = async () => {
    if (running.current) return;
    running.current = true;
    setSigningOut(true);
    try {
      await signOut();
      await navigate({ to: "/login", replace: true });
    } catch (error) {
      shellLog.error("Sign-out failed", { error });
      showToast(t("profile.logOut.failed"), "error");
    } finally {
      running.current = false;
      setSigningOut(false);
    }
  };

  return (
    <FormSection title={t("profile.logOut.title")} description={t("profile.logOut.description")}>
      <AppButton variant="outlined" color="error" disabled={signingOut} onClick={() => void logOut()}>
        {t("profile.logOut.button")}
      </AppButton>
    </FormSection>
  );
}

export function AccountPage() {
  const { t } = useTranslation("common");
  return (
    <div data-screen="account">
      <PageLayout title={t("account.title")}>
        <Box sx={{ display: "flex", flexDirection: "column", gap: 4 }}>
          <LanguageSection />
          <AppearanceSection />
          <UsageDataSection />
          <LogOutSection />
        </Box>
      </PageLayout>
    </div>
  );
}
