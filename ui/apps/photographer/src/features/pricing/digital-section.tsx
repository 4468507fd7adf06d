// The two digital products: one photo, and a student's whole set, with the
// hints on how they compare and the discount for further children.
import Skeleton from "@mui/material/Skeleton";
import Stack from "@mui/material/Stack";
import { useTranslation } from "react-i18next";

import { BundleHints } from "./bundle-hints";
import { DigitalPriceEditor } from "./digital-price-editor";
import { MultiChildEditor } from "./multi-child-editor";
import type { HouseProduct, HouseProductType } from "./pricing-record";
import { SectionError } from "./section-notices";
import { useProducts } from "./use-pricing";

/** The account-wide product of a type (one not tied to an engagement). */
function accountProduct(products: readonly HouseProduct[], type: HouseProductType): HouseProduct | undefined {
  return products.find((product) => product.engagementId === undefined && product.type === type);
}

export function DigitalSection() {
  const { t } = useTranslation("common");
  const products = useProducts();
  if (products.isError) return <SectionError text={t("pricing.digital.error")} />;
  if (products.data === undefined) return <Skeleton variant="rounded" height={72} />;
  const single = accountProduct(products.data, "digital_photo");
  const bundle = accountProduct(products.data, "digital_download");
  if (single === undefined || bundle === undefined) return <SectionError text={t("pricing.digital.missing")} />;
  return (
    <Stack spacing={2}>
      <DigitalPriceEditor product={single} label={t("pricing.digital.singleLabel")} saveLabel={t("pricing.digital.singleSave")} />
      <DigitalPriceEditor product={bundle} label={t("pricing.digital.bundleLabel")} saveLabel={t("pricing.digital.bundleSave")} />
      <BundleHints singleCents={single.priceCents} bundleCents={bundle.priceCents} />
      <MultiChildEditor bundle={bundle} />
    </Stack>
  );
}
