// The warning for a state the service does not cover yet, with a mail link
// to the service's support mailbox.
import Alert from "@mui/material/Alert";
import Link from "@mui/material/Link";
import { useRuntimeConfig } from "@lumenfold/runtime-config";
import { useTranslation } from "react-i18next";

export function UnsupportedRegionAlert() {
  const { t } = useTranslation(["schools", "common"]);
  const { supportEmail } = useRuntimeConfig();
  return (
    <Alert severity="warning">
      <strong>{t("form.validation.unsupportedRegionTitle")}</strong> {t("form.validation.unsupportedRegionBody")}{" "}
      <Link href={t("form.validation.unsupportedRegionContactCta", { supportEmail })}>{t("common:common.unsupportedRegion.contactCta")}</Link>
    </Alert>
  );
}
