// The profile's sections of the settings screen, in their fixed order, and
// the one automatic save of a missing home time zone per visit.
import { defaultTimeZone, type PhotographerProfile } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import CircularProgress from "@mui/material/CircularProgress";
import { useIsMutating } from "@tanstack/react-query";
import { useEffect, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { useProfile } from "../use-profile";
import { updateProfileKey, useUpdateProfile } from "../use-update-profile";
import { AccountSection } from "./account-section";
import { BusinessSection } from "./business-section";
import { DonationSection } from "./donation-section";
import { SchedulingSection } from "./scheduling-section";

export interface ProfileSectionsProps {
  /** The payouts section, shown after Business Information (and alone while loading). */
  payouts?: ReactNode;
  /** The signature panel, shown between the donation and scheduling sections. */
  signature?: ReactNode;
}

function useDefaultTimeZoneSave(profile: PhotographerProfile | undefined) {
  const update = useUpdateProfile();
  const updating = useIsMutating({ mutationKey: updateProfileKey }) > 0;
  const done = useRef(false);
  const { mutate } = update;
  useEffect(() => {
    if (done.current || profile === undefined || profile.homeTimezone !== undefined || updating) return;
    // Once per visit, whether or not the save succeeds.
    done.current = true;
    mutate({ homeTimezone: defaultTimeZone() });
  }, [profile, updating, mutate]);
}

export function ProfileSections({ payouts, signature }: ProfileSectionsProps) {
  const { t } = useTranslation("common");
  const profile = useProfile();
  useDefaultTimeZoneSave(profile.data);

  if (profile.data === undefined) {
    return (
      <Box sx={{ display: "flex", flexDirection: "column", gap: 3 }}>
        {profile.isError ? (
          <Alert severity="error">{t("common.error")}</Alert>
        ) : (
          <Box sx={{ display: "flex", justifyContent: "center", py: 4 }}>
            <CircularProgress aria-label={t("common.loading")} />
          </Box>
        )}
        {payouts}
      </Box>
    );
  }
  const data = profile.data;
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 3 }}>
      <AccountSection profile={data} />
      <BusinessSection profile={data} />
      {payouts}
      <DonationSection profile={data} />
      {signature}
      <SchedulingSection profile={data} />
    </Box>
  );
}
