// The drawer's refund history and disputes.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Chip from "@mui/material/Chip";
import Typography from "@mui/material/Typography";
import { formatShortDate } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import { moneyText } from "./money-text";
import { disputesByOpening, refundHistory } from "./order-detail";
import { DrawerSection } from "./order-drawer-parts";
import type { Dispute, Order } from "./order-record";
import { isDisputeOpen } from "./order-rules";
import type { RefundStatus } from "./refund-record";

const REFUND_CHIP_COLORS: Readonly<Record<RefundStatus, "default" | "warning" | "success" | "error">> = {
  pending: "warning",
  requires_action: "warning",
  succeeded: "success",
  failed: "error",
  canceled: "default",
};

export function RefundHistorySection({ order }: { order: Order }) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const refunds = refundHistory(order);
  const mismatch = order.refundSync?.mismatch !== undefined;
  if (refunds.length === 0 && !mismatch) return null;
  const separator = t("orders.items.separator");
  return (
    <DrawerSection heading={t("orders.refund.history.title")} id="order-detail-refunds">
      {mismatch && (
        <Alert severity="warning" sx={{ mb: 1 }}>
          {t("orders.refund.history.mismatchWarning")}
        </Alert>
      )}
      <Box sx={{ display: "grid", gap: 1.5 }}>
        {refunds.map((refund) => (
          <Box key={refund.refundId} data-testid="refund-entry">
            <Box sx={{ display: "flex", alignItems: "center", gap: 1, flexWrap: "wrap" }}>
              <Typography variant="body2" sx={{ fontWeight: 700 }}>
                {moneyText(refund.amountCents, locale)}
              </Typography>
              <Chip size="small" color={REFUND_CHIP_COLORS[refund.status]} label={t(`orders.refund.status.${refund.status}`)} />
              <Typography variant="body2" color="text.secondary">
                {formatShortDate(refund.createdAt, locale)}
              </Typography>
            </Box>
            <Typography variant="body2" color="text.secondary">
              {[t(`orders.refund.origin.${refund.initiatedBy}`), refund.reason === undefined ? null : t(`orders.refund.reasons.${refund.reason}`)]
                .filter((part) => part !== null)
                .join(separator)}
            </Typography>
            {refund.note !== undefined && (
              // The note is the photographer's own text: shown as plain text, its line breaks kept.
              <Typography variant="body2" sx={{ whiteSpace: "pre-line" }} data-testid="refund-note">
                {refund.note}
              </Typography>
            )}
          </Box>
        ))}
      </Box>
    </DrawerSection>
  );
}

function DisputeAlert({ dispute, order }: { dispute: Dispute; order: Order }) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const open = isDisputeOpen(dispute);
  const lost = dispute.status === "lost";
  const held = order.disputeHold !== undefined && order.disputeHold.disputeId === dispute.disputeId;
  const recovery = order.disputeRecoveries?.[dispute.disputeId];
  const owed = dispute.lossRecovery?.photographerRecoveryOwedCents ?? 0;
  const label = (group: "status" | "reason", value: string) => t(`orders.dispute.${group}.${value}`, { defaultValue: value });
  const lines = [
    t("orders.dispute.openedOn", { date: formatShortDate(dispute.openedAt, locale) }),
    open ? t("orders.dispute.handledByLumenfold") : null,
    held && open ? t("orders.dispute.fulfillmentHeld") : null,
    held && lost ? t("orders.dispute.fulfillmentCancelled") : null,
    lost && recovery !== undefined
      ? t("orders.dispute.recovered", { amount: moneyText(recovery.amountCents, locale), date: formatShortDate(recovery.recoveredAt, locale) })
      : lost && owed > 0
        ? t("orders.dispute.recoveryOwed", { amount: moneyText(owed, locale) })
        : null,
  ].filter((line): line is string => line !== null);
  return (
    <Alert severity={lost ? "error" : open ? "warning" : "success"} data-testid="dispute">
      <Typography variant="body2" sx={{ fontWeight: 700 }}>
        {[moneyText(dispute.amountCents, locale), label("status", dispute.status), label("reason", dispute.reason)].join(t("orders.items.separator"))}
      </Typography>
      {lines.map((line) => (
        <Typography key={line} variant="body2">
          {line}
        </Typography>
      ))}
    </Alert>
  );
}

export function DisputesSection({ order }: { order: Order }) {
  const { t } = useTranslation();
  const disputes = disputesByOpening(order);
  if (disputes.length === 0) return null;
  return (
    <DrawerSection heading={t("orders.dispute.heading")} id="order-detail-disputes">
      <Box sx={{ display: "grid", gap: 1 }}>
        {disputes.map((dispute) => (
          <DisputeAlert key={dispute.disputeId} dispute={dispute} order={order} />
        ))}
      </Box>
    </DrawerSection>
  );
}
