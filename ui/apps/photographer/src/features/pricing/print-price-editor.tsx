// A print's price rule: the default markup, its own markup, or a fixed
// price, saved on commit.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { isApiError } from "@lumenfold/api-client";
import { centsToInput, MoneyField, parseMoneyInput, PercentField, useToast } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { printDraftOf, readPrintOverride, samePrintOverride, type PrintRuleKind, type RuleDraft } from "./editor-rules";
import { PriceRuleSelect } from "./price-rule-select";
import { impliedMarkupPercent, priceFromMarkup } from "./pricing-money";
import { pricingLog } from "./pricing-log";
import type { LabCatalogRow, PrintOverride } from "./pricing-record";
import { FieldError, noticeColor, SavingSpinner } from "./section-notices";
import { useCommitEditor } from "./use-commit-editor";
import { useMoney } from "./use-money";
import { useUpdateLabItem } from "./use-pricing";

const RULE_KINDS: readonly PrintRuleKind[] = ["none", "markup_percent", "fixed_price"];
/** A fixed price this many times the default markup or more is worth a second look. */
const HIGH_MARKUP_FACTOR = 5;

export function PrintPriceEditor({ row, defaultMarkup, donation }: { row: LabCatalogRow; defaultMarkup: number; donation: number }) {
  const { t, i18n } = useTranslation("common");
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const money = useMoney();
  const update = useUpdateLabItem();
  const item = row.item;
  const name = item.displayName;
  const labCost = item.baseCostCents;
  const percentText = (value: number) => new Intl.NumberFormat(i18n.language, { maximumFractionDigits: 2 }).format(value);
  const belowMinimum = (cents: number) => t("pricing.prints.price.belowMinimum", { minimum: money(cents) });

  const editor = useCommitEditor<RuleDraft<PrintRuleKind>, PrintOverride>({
    stored: row.override,
    draftOf: printDraftOf,
    read: (draft) => {
      const read = readPrintOverride(draft);
      if (read.ok) return read;
      const key = { required: "pricing.prints.price.required", markup: "pricing.prints.price.markupError", fixed: "pricing.prints.price.fixedError" }[read.problem];
      return { ok: false, error: t(key) };
    },
    same: samePrintOverride,
    check: (override) => {
      if (override.kind === "none") return null;
      const price = priceFromMarkup(labCost, override, defaultMarkup, donation);
      return price.ok && price.priceCents < row.minimumPriceCents ? belowMinimum(row.minimumPriceCents) : null;
    },
    save: async (override) => {
      await update.mutateAsync({ itemId: item.id, override });
      capture("lab_item_pricing_updated", { labCatalogItemId: item.id, overrideKind: override.kind });
      showToast(t("pricing.toast.updated"), "success");
    },
    keptFailure: (error) => {
      if (isApiError(error, "PRICE_BELOW_LAB_COST")) {
        return belowMinimum(row.minimumPriceCents);
      }
      pricingLog.error("Failed to update lab item pricing", { labCatalogItemId: item.id, error });
      showToast(t("pricing.toast.error"), "error");
      return null;
    },
  });

  const draft = editor.draft;
  const typedCents = draft.kind === "fixed_price" ? parseMoneyInput(draft.text) : null;
  const implied = typedCents === null ? null : impliedMarkupPercent(typedCents, labCost, donation);
  const labels: Record<PrintRuleKind, string> = {
    none: t("pricing.prints.price.default", { percent: percentText(defaultMarkup) }),
    markup_percent: t("pricing.prints.price.markup"),
    fixed_price: implied === null ? t("pricing.prints.price.fixed") : t("pricing.prints.price.fixedWithMarkup", { percent: percentText(implied) }),
  };
  const longest = Math.max(...RULE_KINDS.map((kind) => labels[kind].length));
  const unusual = implied !== null && (implied < 0 || (defaultMarkup > 0 && implied > HIGH_MARKUP_FACTOR * defaultMarkup));

  const chooseKind = (kind: PrintRuleKind) => {
    let text = "";
    if (kind === "markup_percent") text = String(defaultMarkup);
    if (kind === "fixed_price") {
      const price = priceFromMarkup(labCost, row.override, defaultMarkup, donation);
      text = price.ok ? centsToInput(price.priceCents) : "";
    }
    const next = { kind, text };
    editor.change(next);
    // A new rule starts from the price in force, so it is saved as it is.
    editor.commit(next, { skipCheck: true });
  };

  const fieldProps = {
    fullWidth: true,
    value: draft.text,
    error: editor.error !== null,
    onChange: (text: string) => editor.change({ ...draft, text }),
    onBlur: editor.onBlur,
  };
  return (
    <Box>
      <Box sx={{ display: "flex", alignItems: "center", gap: 1 }}>
        <PriceRuleSelect label={t("pricing.prints.price.ruleLabel", { name })} value={draft.kind} width={`calc(${longest}ch + 56px)`} options={RULE_KINDS.map((kind) => ({ kind, label: labels[kind] }))} onChoose={chooseKind} />
        {draft.kind !== "none" && (
          <Box sx={{ width: 110 }} onKeyDown={editor.onKeyDown}>
            {draft.kind === "markup_percent" ? (
              <PercentField {...fieldProps} aria-label={t("pricing.prints.price.markupLabel", { name })} />
            ) : (
              <MoneyField {...fieldProps} aria-label={t("pricing.prints.price.fixedLabel", { name })} />
            )}
          </Box>
        )}
        {editor.saving && <SavingSpinner />}
      </Box>
      {draft.kind === "fixed_price" && implied !== null && editor.error === null && (
        <Typography variant="caption" component="p" data-warning={unusual ? "" : undefined} sx={{ mt: 0.5, textAlign: "right", color: noticeColor(unusual) }}>
          {labels.fixed_price}
        </Typography>
      )}
      <FieldError text={editor.error} />
    </Box>
  );
}
