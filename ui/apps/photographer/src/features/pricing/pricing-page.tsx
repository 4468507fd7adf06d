// The pricing screen: the default markup, the digital products, the package
// rules with the Gold perk, and the prints of the lab's catalogue. Each
// control saves on its own.
import Skeleton from "@mui/material/Skeleton";
import Stack from "@mui/material/Stack";
import { PageLayout, SettingPanel } from "@lumenfold/workspace-ui";
import { useState } from "react";
import { useTranslation } from "react-i18next";

import { useProfile } from "../profile/use-profile";
import { AttentionBanner } from "./attention-banner";
import { DefaultMarkupEditor } from "./default-markup-editor";
import { DigitalSection } from "./digital-section";
import { PackagesSection } from "./packages-section";
import { PrintsSection } from "./prints-section";
import { useLabCatalog } from "./use-pricing";
import { SectionError } from "./section-notices";

export function PricingPage() {
  const { t } = useTranslation("common");
  // One moment for every expiry check while the screen is open.
  const [nowMs] = useState(() => Date.now());
  const catalog = useLabCatalog();
  const profile = useProfile();
  const defaultMarkup = profile.data?.defaultLabMarkupPercent ?? catalog.data?.defaultLabMarkupPercent ?? 0;
  const failed = catalog.isError || profile.isError;

  return (
    <div data-screen="pricing">
      <PageLayout title={t("pricing.title")} width="extended">
        <Stack spacing={3}>
          {catalog.data !== undefined && <AttentionBanner rows={catalog.data.items} nowMs={nowMs} />}
          <SettingPanel title={t("pricing.markup.label")} description={t("pricing.markup.helper")}>
            {failed ? (
              <SectionError text={t("pricing.markup.loadError")} />
            ) : catalog.data !== undefined && profile.data !== undefined ? (
              <DefaultMarkupEditor current={defaultMarkup} />
            ) : (
              <Skeleton variant="rounded" width={280} height={56} />
            )}
          </SettingPanel>
          <SettingPanel layout="stacked" title={t("pricing.digital.title")} description={t("pricing.digital.description")}>
            <DigitalSection />
          </SettingPanel>
          <SettingPanel layout="stacked" title={t("pricing.packages.title")} description={t("pricing.packages.description")}>
            <PackagesSection catalog={catalog} profile={profile} />
          </SettingPanel>
          <SettingPanel layout="stacked" title={t("pricing.prints.title")} description={t("pricing.prints.description")}>
            <PrintsSection catalog={catalog} profile={profile} defaultMarkup={defaultMarkup} />
          </SettingPanel>
        </Stack>
      </PageLayout>
    </div>
  );
}
