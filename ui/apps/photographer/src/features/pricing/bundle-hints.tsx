// How the student bundle compares with buying single photos.
import Alert from "@mui/material/Alert";
import Typography from "@mui/material/Typography";
import { useTranslation } from "react-i18next";

import { BUNDLE_NOT_CHEAPER_MULTIPLE, bundleHints } from "./pricing-views";

export function BundleHints({ singleCents, bundleCents }: { singleCents: number; bundleCents: number }) {
  const { t } = useTranslation("common");
  const hints = bundleHints(singleCents, bundleCents);
  return (
    <>
      {hints.breakEvenPhotos !== null && (
        <Typography variant="caption" color="text.secondary" component="p">
          {t("pricing.digital.breakEven", { count: hints.breakEvenPhotos })}
        </Typography>
      )}
      {hints.notCheaper && <Alert severity="warning">{t("pricing.digital.bundleNotCheaper", { multiple: BUNDLE_NOT_CHEAPER_MULTIPLE })}</Alert>}
    </>
  );
}
