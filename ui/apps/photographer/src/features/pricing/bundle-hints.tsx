// How the student bundle compares with buying single photos.
import Alert from "@mui/material/Alert";
import Typography from "@mui/material/Typography";
import { useTranslation } from "react-i18next";

import { bundleBreakEven } from "./pricing-money";

/** The bundle is no saving for a student with this many photos or fewer. */
const NOT_CHEAPER_MULTIPLE = 3;

export function BundleHints({ singleCents, bundleCents }: { singleCents: number; bundleCents: number }) {
  const { t } = useTranslation("common");
  const breakEven = bundleBreakEven(singleCents, bundleCents);
  if (!breakEven.ok) return null;
  return (
    <>
      {breakEven.photos > 0 && (
        <Typography variant="caption" color="text.secondary" component="p">
          {t("pricing.digital.breakEven", { count: breakEven.photos })}
        </Typography>
      )}
      {bundleCents >= NOT_CHEAPER_MULTIPLE * singleCents && (
        <Alert severity="warning">{t("pricing.digital.bundleNotCheaper", { multiple: NOT_CHEAPER_MULTIPLE })}</Alert>
      )}
    </>
  );
}
