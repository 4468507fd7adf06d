// The drawer's money breakdown: the sale, what was taken from it, and the
// photographer's payout.
import Typography from "@mui/material/Typography";
import { useTranslation } from "react-i18next";

import { deductionText, moneyText, NOT_RECORDED } from "./money-text";
import type { OrderMoneyMetrics } from "./order-metrics";
import { schoolDeliveryShipping } from "./order-detail";
import { DefinitionList, DefinitionRow, DrawerSection } from "./order-drawer-parts";

const MONEY_MAX_WIDTH = 360;

export function OrderMoneySection({ metrics }: { metrics: OrderMoneyMetrics }) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const { order } = metrics;
  const notRecorded = t("orders.breakdown.notRecorded");
  const shippingKind =
    order.shippingKind === undefined ? [] : [t(order.shippingKind === "tracked" ? "orders.breakdown.trackedShipping" : "orders.breakdown.untrackedShipping")];
  const batchShipping = schoolDeliveryShipping(order);

  return (
    <DrawerSection heading={t("orders.detail.money")} id="order-detail-money">
      <DefinitionList maxWidth={MONEY_MAX_WIDTH}>
        <DefinitionRow term={t("orders.breakdown.sale")} value={moneyText(metrics.saleCents, locale)} />
        <DefinitionRow term={t("orders.breakdown.platformFee")} value={deductionText(metrics.platformFeeCents, locale)} />
        <DefinitionRow term={t("orders.breakdown.schoolDonation")} value={deductionText(metrics.schoolDonationCents, locale)} />
        <DefinitionRow
          term={t("orders.breakdown.printing")}
          value={deductionText(metrics.labPrintCostCents, locale)}
          notes={metrics.labPrintCostCents === null ? [notRecorded] : []}
        />
        <DefinitionRow
          term={t("orders.breakdown.labShipping")}
          value={deductionText(metrics.labShippingCents, locale)}
          notes={[...(metrics.labShippingCents === null ? [notRecorded] : []), ...shippingKind]}
        />
        {batchShipping !== null && (
          <DefinitionRow
            term={t("orders.breakdown.schoolDeliveryShipping", { ref: batchShipping.batchRef })}
            value={batchShipping.netRecoveryCents === 0 ? NOT_RECORDED : deductionText(batchShipping.netRecoveryCents, locale)}
            notes={batchShipping.owedCents > 0 ? [t("orders.breakdown.schoolDeliveryShippingOwed", { amount: moneyText(batchShipping.owedCents, locale) })] : []}
          />
        )}
        <DefinitionRow strong term={t("orders.breakdown.payout")} value={moneyText(metrics.payoutCents, locale)} />
      </DefinitionList>
      {metrics.refundedCents > 0 && (
        <Typography variant="caption" component="p" color="text.secondary" sx={{ mt: 1, maxWidth: MONEY_MAX_WIDTH }}>
          {t("orders.breakdown.afterRefund")}
        </Typography>
      )}
    </DrawerSection>
  );
}
