// The school's share of every sale: one rate, chosen from fixed options.
import { DONATION_PERCENT_OPTIONS, HeartOutlineIcon, RECOMMENDED_DONATION_PERCENT, SectionCard, useToast, type PhotographerProfile } from "@lumenfold/workspace-ui";
import ToggleButton from "@mui/material/ToggleButton";
import ToggleButtonGroup from "@mui/material/ToggleButtonGroup";
import { useTranslation } from "react-i18next";

import { useUpdateProfile } from "../use-update-profile";

export function DonationSection({ profile }: { profile: PhotographerProfile }) {
  const { t, i18n } = useTranslation("common");
  const { showToast } = useToast();
  const update = useUpdateProfile();
  const format = new Intl.NumberFormat(i18n.language, { maximumFractionDigits: 1 });

  const choose = (value: number | null) => {
    if (value === null || value === profile.donationPercentStandard) return;
    update.mutate({ donationPercentStandard: value }, { onError: () => showToast(t("common.saveError"), "error") });
  };

  return (
    <SectionCard icon={<HeartOutlineIcon />} title={t("profileSettings.donation.title")} description={t("profileSettings.donation.description")}>
      <ToggleButtonGroup
        exclusive
        size="small"
        value={profile.donationPercentStandard}
        onChange={(_event, value: number | null) => choose(value)}
        aria-label={t("profileSettings.donation.groupLabel")}
        sx={{ flexWrap: "wrap" }}
      >
        {DONATION_PERCENT_OPTIONS.map((option) => {
          const percent = format.format(option);
          return (
            <ToggleButton key={option} value={option}>
              {option === RECOMMENDED_DONATION_PERCENT
                ? t("profileSettings.donation.recommended", { percent })
                : t("profileSettings.donation.option", { percent })}
            </ToggleButton>
          );
        })}
      </ToggleButtonGroup>
    </SectionCard>
  );
}
