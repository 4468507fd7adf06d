// One digital product's price: a dollar field with its own Save button.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import { centsToInput, MoneyField, parseMoneyInput, useToast } from "@lumenfold/workspace-ui";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { pricingLog } from "./pricing-log";
import type { HouseProduct } from "./pricing-record";
import { FieldError } from "./section-notices";
import { useUpdateProduct } from "./use-pricing";

export function DigitalPriceEditor({ product, label, saveLabel }: { product: HouseProduct; label: string; saveLabel: string }) {
  const { t } = useTranslation("common");
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const update = useUpdateProduct();
  const price = product.priceCents;
  const [text, setText] = useState(() => centsToInput(price));
  const [invalid, setInvalid] = useState(false);

  useEffect(() => {
    setText(centsToInput(price));
    setInvalid(false);
  }, [price]);

  const parsed = parseMoneyInput(text);
  const differs = parsed !== null ? parsed !== price : text.trim() !== centsToInput(price);

  const submit = () => {
    if (parsed === null) {
      setInvalid(true);
      return;
    }
    update.mutate(
      { productId: product.id, body: { priceCents: parsed } },
      {
        onSuccess: () => {
          capture("digital_download_pricing_updated", { productType: product.type, priceCents: parsed });
          showToast(t("pricing.digital.saved"), "success");
        },
        onError: (error) => {
          pricingLog.error("Failed to update digital product pricing", { productType: product.type, productId: product.id, error });
          showToast(t("pricing.toast.error"), "error");
        },
      },
    );
  };

  return (
    <Box>
      <Box sx={{ display: "flex", alignItems: "flex-end", gap: 1.5 }}>
        <Box sx={{ width: 180 }}>
          <MoneyField
            fullWidth
            label={label}
            value={text}
            error={invalid}
            onChange={(value) => {
              setText(value);
              setInvalid(false);
            }}
          />
        </Box>
        <Button variant="outlined" aria-label={saveLabel} disabled={!differs || update.isPending} onClick={submit}>
          {t("pricing.digital.save")}
        </Button>
      </Box>
      <FieldError text={invalid ? t("pricing.digital.priceError") : null} />
    </Box>
  );
}
