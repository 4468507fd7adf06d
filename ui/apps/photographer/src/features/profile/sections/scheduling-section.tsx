// The home time zone that the picture-day calendar shows times in.
import { CalendarDaysIcon, defaultTimeZone, FormSelect, SectionCard, useToast, type PhotographerProfile } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../../analytics/analytics";
import { supportedTimeZones, timeZoneOptions } from "../time-zones";
import { useUpdateProfile } from "../use-update-profile";

export function SchedulingSection({ profile }: { profile: PhotographerProfile }) {
  const { t } = useTranslation("common");
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const update = useUpdateProfile();
  const supported = useMemo(supportedTimeZones, []);
  const value = profile.homeTimezone ?? defaultTimeZone();
  const options = useMemo(() => timeZoneOptions(supported, value), [supported, value]);

  const choose = (zone: string) => {
    if (zone === profile.homeTimezone) return;
    update.mutate({ homeTimezone: zone }, { onError: () => showToast(t("common.saveError"), "error") });
    capture("photographer_profile_updated", { photographerId: profile.photographerId });
  };

  return (
    <SectionCard icon={<CalendarDaysIcon />} title={t("profileSettings.scheduling.title")} description={t("profileSettings.scheduling.description")}>
      <Box sx={{ width: { xs: "100%", sm: "50%" } }}>
        {/* A native list: some four hundred names open without building a menu. */}
        <FormSelect<string>
          id="home-timezone"
          native
          fullWidth
          label={t("profileSettings.scheduling.timezone")}
          value={value}
          onChange={(event) => choose(String(event.target.value))}
          inputProps={{ "aria-labelledby": "home-timezone-label" }}
        >
          {options.map((zone) => (
            <option key={zone} value={zone}>
              {zone}
            </option>
          ))}
        </FormSelect>
      </Box>
    </SectionCard>
  );
}
