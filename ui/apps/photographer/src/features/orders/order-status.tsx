// An order's status chip and the caption under it.
import Chip from "@mui/material/Chip";
import Typography from "@mui/material/Typography";
import type { Theme } from "@mui/material/styles";
import { useTranslation } from "react-i18next";

import { moneyText } from "./money-text";
import type { OrderStatus } from "./order-record";
import type { StatusLine, StatusLineTone } from "./order-rules";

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

const TONE_COLORS: Readonly<Record<StatusLineTone, (theme: Theme) => string>> = {
  warning: (theme) => theme.tokens.color.status.warning.fg,
  info: (theme) => theme.tokens.color.status.info.fg,
  neutral: (theme) => theme.palette.text.secondary,
};

export function OrderStatusChip({ status }: { status: OrderStatus }) {
  const { t } = useTranslation();
  return <Chip size="small" color={STATUS_CHIP_COLORS[status]} label={t(`orders.status.${status}`)} />;
}

export function OrderStatusLine({ line, locale }: { line: StatusLine | null; locale: string }) {
  const { t } = useTranslation();
  if (line === null) return null;
  const amount = line.amountCents === undefined ? undefined : moneyText(line.amountCents, locale);
  return (
    <Typography variant="caption" component="div" sx={(theme) => ({ color: TONE_COLORS[line.tone](theme), mt: 0.5 })}>
      {t(line.key, { amount })}
    </Typography>
  );
}
