// The default markup: a percent with a Save button, applied to every print
// without its own price.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import { PercentField, useToast } from "@lumenfold/workspace-ui";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { readDefaultMarkup } from "./editor-rules";
import { pricingLog } from "./pricing-log";
import { FieldError } from "./section-notices";
import { useUpdatePricingProfile } from "./use-pricing";

export function DefaultMarkupEditor({ current }: { current: number }) {
  const { t } = useTranslation("common");
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const { save, isPending } = useUpdatePricingProfile();
  const [text, setText] = useState(String(current));
  const [invalid, setInvalid] = useState(false);

  useEffect(() => {
    setText(String(current));
    setInvalid(false);
  }, [current]);

  const read = readDefaultMarkup(text);
  const differs = read.ok ? read.value !== current : text !== String(current);

  const submit = () => {
    if (!read.ok) {
      setInvalid(true);
      return;
    }
    const defaultLabMarkupPercent = read.value;
    save({ defaultLabMarkupPercent }).then(
      () => {
        capture("default_markup_updated", { defaultLabMarkupPercent });
        showToast(t("pricing.markup.saved"), "success");
      },
      (error: unknown) => {
        pricingLog.error("Failed to update default markup", { error });
        showToast(t("pricing.toast.error"), "error");
      },
    );
  };

  return (
    <Box>
      <Box sx={{ display: "flex", alignItems: "center", gap: 1.5 }}>
        <Box sx={{ width: 180 }}>
          <PercentField
            fullWidth
            value={text}
            error={invalid}
            aria-label={t("pricing.markup.label")}
            onChange={(value) => {
              setText(value);
              setInvalid(false);
            }}
          />
        </Box>
        <Button variant="outlined" disabled={!differs || isPending} onClick={submit}>
          {t("pricing.markup.save")}
        </Button>
      </Box>
      <FieldError text={invalid ? t("pricing.markup.error") : null} />
    </Box>
  );
}
