// The settings screen; for now it holds the profile's sections.
import { PageLayout } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import { ProfileSections } from "./sections/profile-sections";

export function SettingsPage() {
  const { t } = useTranslation("common");
  return (
    <div data-screen="settings">
      <PageLayout title={t("nav.appSettings")}>
        <ProfileSections />
      </PageLayout>
    </div>
  );
}
