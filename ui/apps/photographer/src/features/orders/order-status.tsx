// An order's status chip and the caption under it. The row passes its texts
// in (a long table renders many of these); the drawer's block reads them.
import Chip from "@mui/material/Chip";
import { styled } from "@mui/material/styles";
import type { TFunction } from "i18next";
import { useTranslation } from "react-i18next";

import { moneyText } from "./money-text";
import type { OrderMoneyMetrics } from "./order-metrics";
import type { OrderStatus } from "./order-record";
import { orderStatusLine, type StatusLine } from "./order-rules";

type ChipColor = "default" | "info" | "success" | "warning";

export const STATUS_CHIP_COLORS: Readonly<Record<OrderStatus, ChipColor>> = {
  pending: "default",
  payment_review: "default",
  confirmed: "info",
  processing: "info",
  shipped: "info",
  delivered: "success",
  cancelled: "default",
  rejected: "warning",
  refunded: "default",
};

// Warning and info captions take the status colours, neutral ones the secondary text.
const Caption = styled("div")(({ theme }) => ({
  ...theme.typography.caption,
  marginTop: theme.spacing(0.5),
  color: theme.palette.text.secondary,
  '&[data-tone="warning"]': { color: theme.tokens.color.status.warning.fg },
  '&[data-tone="info"]': { color: theme.tokens.color.status.info.fg },
}));

export function OrderStatusChip({ status, label }: { status: OrderStatus; label: string }) {
  return <Chip size="small" color={STATUS_CHIP_COLORS[status]} label={label} />;
}

export function OrderStatusLine({ line, text }: { line: StatusLine | null; text: string }) {
  if (line === null) return null;
  return <Caption data-tone={line.tone}>{text}</Caption>;
}

/** The caption's text, with its amount written in the language. */
export function statusLineText(line: StatusLine | null, t: TFunction, locale: string): string {
  if (line === null) return "";
  return t(line.key, { amount: line.amountCents === undefined ? undefined : moneyText(line.amountCents, locale) });
}

/** The chip and caption of an order, for places that show one order. */
export function OrderStatusBlock({ metrics }: { metrics: OrderMoneyMetrics }) {
  const { t, i18n } = useTranslation();
  const line = orderStatusLine(metrics);
  return (
    <>
      <OrderStatusChip status={metrics.order.status} label={t(`orders.status.${metrics.order.status}`)} />
      <OrderStatusLine line={line} text={statusLineText(line, t, i18n.language)} />
    </>
  );
}
