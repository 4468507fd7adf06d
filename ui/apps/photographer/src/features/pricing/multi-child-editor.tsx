// The discount on the digital sets of a family's further children.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import FormControlLabel from "@mui/material/FormControlLabel";
import Switch from "@mui/material/Switch";
import Typography from "@mui/material/Typography";
import { FormTextField, useToast } from "@lumenfold/workspace-ui";
import { useEffect, useId, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { checkMultiChild, multiChildChanged, multiChildDraftOf, NO_MULTI_CHILD_DISCOUNT, type MultiChildDraft } from "./editor-rules";
import { multiChildPrice } from "./pricing-money";
import { pricingLog } from "./pricing-log";
import { MULTI_CHILD_MAX_PERCENT, type HouseProduct } from "./pricing-record";
import { useUpdateProduct } from "./use-pricing";
import { useMoney } from "./use-money";

export function MultiChildEditor({ bundle }: { bundle: HouseProduct }) {
  const { t } = useTranslation("common");
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const money = useMoney();
  const update = useUpdateProduct();
  const titleId = useId();
  const stored = bundle.multiChildDiscount ?? NO_MULTI_CHILD_DISCOUNT;
  const [draft, setDraft] = useState<MultiChildDraft>(() => multiChildDraftOf(stored));

  // A changed bundle product (a save, a refresh) starts the editor again from it.
  useEffect(() => {
    setDraft(multiChildDraftOf(bundle.multiChildDiscount ?? NO_MULTI_CHILD_DISCOUNT));
  }, [bundle]);

  const check = checkMultiChild(draft);
  const canSave = multiChildChanged(draft, stored) && check.discount !== null && !update.isPending;
  const fieldsDisabled = !draft.enabled || update.isPending;
  const rangeError = t("pricing.digital.multiChild.rangeError", { max: MULTI_CHILD_MAX_PERCENT });

  const toggle = (enabled: boolean) => {
    setDraft(enabled ? { ...draft, enabled } : { ...multiChildDraftOf(stored), enabled });
  };

  const submit = () => {
    const discount = check.discount;
    if (discount === null) return;
    update.mutate(
      { productId: bundle.id, body: { multiChildDiscount: discount } },
      {
        onSuccess: () => {
          capture("multi_child_discount_updated", { ...discount });
          showToast(t("pricing.digital.multiChild.saved"), "success");
        },
        onError: (error) => {
          pricingLog.error("Failed to update multi-child discount", { productId: bundle.id, error });
          showToast(t("pricing.toast.error"), "error");
        },
      },
    );
  };

  const percentField = (key: "second" | "additional", label: string, error: string | null) => (
    <Box sx={{ width: { xs: "100%", sm: 220 } }}>
      <FormTextField
        fullWidth
        label={label}
        value={draft[key]}
        disabled={fieldsDisabled}
        error={error !== null}
        helperText={error ?? undefined}
        inputProps={{ inputMode: "numeric" }}
        onChange={(event) => setDraft({ ...draft, [key]: event.target.value })}
      />
    </Box>
  );

  const example = draft.enabled ? check.discount : null;
  return (
    <Box component="section" aria-labelledby={titleId} sx={{ display: "grid", gap: 1.5 }}>
      <Box>
        <Typography id={titleId} variant="subtitle1" component="h3" sx={{ fontWeight: 600 }}>
          {t("pricing.digital.multiChild.title")}
        </Typography>
        <Typography variant="body2" color="text.secondary">
          {t("pricing.digital.multiChild.description")}
        </Typography>
      </Box>
      <FormControlLabel
        control={<Switch checked={draft.enabled} disabled={update.isPending} onChange={(event) => toggle(event.target.checked)} />}
        label={t("pricing.digital.multiChild.switch")}
      />
      <Box sx={{ display: "flex", flexWrap: "wrap", gap: 2, alignItems: "flex-start" }}>
        {percentField("second", t("pricing.digital.multiChild.second"), check.secondError === null ? null : rangeError)}
        {percentField(
          "additional",
          t("pricing.digital.multiChild.additional"),
          check.additionalError === "range" ? rangeError : check.additionalError === "order" ? t("pricing.digital.multiChild.orderError") : null,
        )}
      </Box>
      {example !== null && (
        <Typography variant="caption" color="text.secondary" component="p">
          {t("pricing.digital.multiChild.example", {
            price: money(bundle.priceCents),
            secondPrice: money(multiChildPrice(bundle.priceCents, example.secondChildPercentOff)),
            additionalPrice: money(multiChildPrice(bundle.priceCents, example.additionalChildPercentOff)),
          })}
        </Typography>
      )}
      <Box>
        <Button variant="outlined" disabled={!canSave} onClick={submit}>
          {t("pricing.digital.multiChild.save")}
        </Button>
      </Box>
    </Box>
  );
}
