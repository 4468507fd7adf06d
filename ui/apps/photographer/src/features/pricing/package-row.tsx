// One package tier: what it holds, its value bought separately, and its
// price rule, saved into the profile on commit.
import Box from "@mui/material/Box";
import Chip from "@mui/material/Chip";
import TableCell from "@mui/material/TableCell";
import TableRow from "@mui/material/TableRow";
import Typography from "@mui/material/Typography";
import { apiErrorDetails, isApiError } from "@lumenfold/api-client";
import { centsToInput, MoneyField, PACKAGE_TIERS, PercentField, useToast, type PackagePriceRule, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { packageDraftOf, PACKAGE_DISCOUNT_MAX, readPackageRule, samePackageRule, type PackageRuleKind, type RuleDraft } from "./editor-rules";
import { PACKAGE_CONTENTS, sizeText, type PackageTier } from "./package-contents";
import { PriceRuleSelect } from "./price-rule-select";
import { packageEconomics, packagePriceFromRule } from "./pricing-money";
import { pricingLog } from "./pricing-log";
import type { PackagePricingRow } from "./pricing-record";
import { FieldError, noticeColor, SavingSpinner, ScreenReaderOnly } from "./section-notices";
import { useCommitEditor } from "./use-commit-editor";
import { useMoney } from "./use-money";
import { useUpdatePricingProfile } from "./use-pricing";

const RULE_KINDS: readonly PackageRuleKind[] = ["discount_percent", "fixed_price"];

const isTier = (value: string): value is PackageTier => (PACKAGE_TIERS as readonly string[]).includes(value);

export function PackageRow({ row, profile }: { row: PackagePricingRow; profile: PhotographerProfile }) {
  const { t } = useTranslation("common");
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const money = useMoney();
  const { save } = useUpdatePricingProfile();
  const tier = row.tier;
  const donation = profile.donationPercentStandard;
  const tierName = (name: PackageTier) => t(`pricing.packages.tier.${name}`);
  const name = tierName(tier);
  const belowMinimum = (cents: number) => t("pricing.packages.belowMinimum", { minimum: money(cents) });

  const editor = useCommitEditor<RuleDraft<PackageRuleKind>, PackagePriceRule>({
    stored: profile.packagePricing[tier],
    draftOf: packageDraftOf,
    read: (draft) => {
      const read = readPackageRule(draft);
      if (read.ok) return read;
      const key = { required: "pricing.packages.required", discount: "pricing.packages.discountError", fixed: "pricing.packages.fixedError" }[read.problem];
      return { ok: false, error: t(key) };
    },
    same: samePackageRule,
    check: (rule) => (packagePriceFromRule(row.alaCarteCents, rule) < row.minimumPriceCents ? belowMinimum(row.minimumPriceCents) : null),
    save: async (rule) => {
      await save({ packagePricing: { ...profile.packagePricing, [tier]: rule } });
      capture("package_pricing_updated", { tier, ruleKind: rule.kind });
      showToast(t("pricing.packages.saved"), "success");
    },
    keptFailure: (error) => {
      if (isApiError(error, "PRICE_BELOW_LAB_COST")) {
        const details = apiErrorDetails(error, "PRICE_BELOW_LAB_COST");
        if (details === undefined) return belowMinimum(row.minimumPriceCents);
        const other = details.packageTier;
        if (other !== undefined && other !== tier && isTier(other)) {
          return t("pricing.packages.tierBelowMinimum", { tier: tierName(other), minimum: money(details.minimumPriceCents) });
        }
        return belowMinimum(details.minimumPriceCents);
      }
      pricingLog.error("Failed to update package pricing", { tier, error });
      showToast(t("pricing.toast.error"), "error");
      return null;
    },
  });

  const edited = readPackageRule(editor.draft);
  const shownPrice = edited.ok ? packagePriceFromRule(row.alaCarteCents, edited.value) : row.priceCents;
  const economics = packageEconomics(shownPrice, row.alaCarteCents, row.labCostCents, donation);
  const warn = economics.profitCents <= 0 || shownPrice > row.alaCarteCents;
  const profit = money(economics.profitCents);
  const economicsText =
    economics.percentOff < 0
      ? t("pricing.packages.economics.above", { percentAbove: Math.abs(economics.percentOff), profit })
      : t("pricing.packages.economics.off", { percentOff: economics.percentOff, profit });

  const chooseKind = (kind: PackageRuleKind) => {
    // The new rule keeps the package's current price.
    const text =
      kind === "discount_percent"
        ? String(Math.min(PACKAGE_DISCOUNT_MAX, Math.max(0, packageEconomics(row.priceCents, row.alaCarteCents, row.labCostCents, donation).percentOff)))
        : centsToInput(row.priceCents);
    const draft = { kind, text };
    editor.change(draft);
    editor.commit(draft);
  };

  const contents = [
    ...PACKAGE_CONTENTS[tier].prints.map(([size, count]) => t("pricing.packages.contents.prints", { count, size: sizeText(size) })),
    t("pricing.packages.contents.lustre"),
    ...(PACKAGE_CONTENTS[tier].digitalSet ? [t("pricing.packages.contents.digitalSet")] : []),
  ].join(" · ");

  const field =
    editor.draft.kind === "discount_percent" ? (
      <PercentField
        fullWidth
        value={editor.draft.text}
        error={editor.error !== null}
        aria-label={t("pricing.packages.discountLabel", { name })}
        onChange={(text) => editor.change({ ...editor.draft, text })}
        onBlur={editor.onBlur}
      />
    ) : (
      <MoneyField
        fullWidth
        value={editor.draft.text}
        error={editor.error !== null}
        aria-label={t("pricing.packages.fixedLabel", { name })}
        onChange={(text) => editor.change({ ...editor.draft, text })}
        onBlur={editor.onBlur}
      />
    );

  return (
    <TableRow data-tier={tier}>
      <TableCell>
        <Typography variant="body2" sx={{ fontWeight: 700 }}>
          {name}
        </Typography>
        <Typography variant="caption" color="text.secondary" component="p">
          {contents}
        </Typography>
        {row.belowFloor ? (
          <Chip size="small" variant="outlined" color="warning" label={t("pricing.hiddenChip")} sx={{ mt: 0.5 }} />
        ) : (
          row.digitalSet !== null && (
            <Typography variant="caption" color="text.secondary" component="p">
              {t("pricing.packages.contents.split", { prints: money(row.printsPriceCents), set: money(row.digitalSet.setShareCents) })}
            </Typography>
          )
        )}
      </TableCell>
      <TableCell align="right" sx={{ width: 120, fontVariantNumeric: "tabular-nums" }}>
        {money(row.alaCarteCents)}
      </TableCell>
      <TableCell align="right" sx={{ width: 120, fontVariantNumeric: "tabular-nums" }}>
        {money(shownPrice)}
      </TableCell>
      <TableCell align="right" sx={{ width: 420 }}>
        <Box sx={{ display: "flex", justifyContent: "flex-end", alignItems: "center", gap: 1 }}>
          {editor.saving && <SavingSpinner />}
          <Box sx={{ width: 110 }} onKeyDown={editor.onKeyDown}>
            {field}
          </Box>
          <PriceRuleSelect
            label={t("pricing.packages.ruleLabel", { name })}
            value={editor.draft.kind}
            width={150}
            options={RULE_KINDS.map((kind) => ({ kind, label: t(`pricing.packages.rule.${kind}`) }))}
            onChoose={chooseKind}
          />
        </Box>
        <Typography variant="caption" component="p" data-warning={warn ? "" : undefined} sx={{ mt: 0.5, color: noticeColor(warn) }}>
          {economics.profitCents === 0 && <ScreenReaderOnly text={t("pricing.packages.economics.breakEven")} />}
          {economics.profitCents < 0 && <ScreenReaderOnly text={t("pricing.packages.economics.loss")} />}
          {economicsText}
        </Typography>
        <FieldError text={editor.error} align="right" />
      </TableCell>
    </TableRow>
  );
}
