// The settings screen: the profile's sections with payouts and the
// signature, Google Calendar, the Advanced part (staging folder, edit bridge,
// subprocessors) and the application's version.
import { CalendarDaysIcon, BanknotesIcon, PageLayout, SectionCard } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Divider from "@mui/material/Divider";
import Typography from "@mui/material/Typography";
import { useId } from "react";
import { useTranslation } from "react-i18next";

import { EditBridgeCard } from "../app-settings/edit-bridge-card";
import { StorageCard } from "../app-settings/storage-card";
import { SubprocessorsCard } from "../app-settings/subprocessors-card";
import { useFragmentScroll } from "../app-settings/use-fragment-scroll";
import { inShell } from "../shell-bridge/shell";
import { APP_VERSION } from "../logging/log-shipper";
import { useConnectStatus } from "../payouts/connect-status";
import { PayoutsSection } from "../payouts/payouts-section";
import { SignaturePanel } from "../signature/signature-panel";
import { ProfileSections } from "./sections/profile-sections";
import { useProfile } from "./use-profile";

const FRAGMENTS = ["payouts", "edit-bridge"] as const;

export function SettingsPage() {
  const { t } = useTranslation("common");
  const profile = useProfile();
  // The payouts section grows once its status is known, moving what lies below it.
  const payoutStatus = useConnectStatus();
  const advancedId = useId();
  useFragmentScroll(FRAGMENTS, profile.data !== undefined && !payoutStatus.isPending);
  return (
    <div data-screen="settings">
      <PageLayout title={t("nav.appSettings")}>
        <ProfileSections
          payouts={
            <SectionCard id="payouts" icon={<BanknotesIcon />} title={t("appSettings.payouts.title")} description={t("payouts.description")}>
              <PayoutsSection />
            </SectionCard>
          }
          signature={<SignaturePanel />}
        />
        <Box sx={{ mt: 3 }}>
          <SectionCard icon={<CalendarDaysIcon />} title={t("appSettings.googleCalendar.title")} />
        </Box>
        <Box component="section" aria-labelledby={advancedId} sx={{ mt: 3, display: "flex", flexDirection: "column", gap: 3 }}>
          <Divider />
          <Typography id={advancedId} variant="h5" component="h2">
            {t("appSettings.advanced")}
          </Typography>
          {inShell() && <StorageCard />}
          <Box id="edit-bridge" sx={{ scrollMarginTop: 16 }}>
            <EditBridgeCard />
          </Box>
          <SubprocessorsCard />
        </Box>
        <Typography variant="caption" component="p" color="text.secondary" sx={{ mt: 3, textAlign: "center" }}>
          {t("appSettings.version", { version: APP_VERSION })}
        </Typography>
      </PageLayout>
    </div>
  );
}
