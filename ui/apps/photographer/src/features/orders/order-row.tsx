// One order of the table: date, reference and school, what it holds, its
// status, the payout and, when the lab could not print it, the refund button.
import Button from "@mui/material/Button";
import TableCell from "@mui/material/TableCell";
import TableHead from "@mui/material/TableHead";
import TableRow from "@mui/material/TableRow";
import { visuallyHidden } from "@lumenfold/workspace-ui";
import { styled } from "@mui/material/styles";
import type { TFunction } from "i18next";
import { memo, type MouseEvent, type Ref } from "react";
import { useTranslation } from "react-i18next";

import { itemsSummaryText, orderItemsSummary } from "./items-summary";
import { dateText, moneyText } from "./money-text";
import type { OrderMoneyMetrics } from "./order-metrics";
import { isRefundOwed, orderReference, orderStatusLine } from "./order-rules";
import { OrderStatusChip, OrderStatusLine, statusLineText } from "./order-status";

/** The header row's height, which the sticky header keeps above the scrolled rows. */
export const ORDER_TABLE_HEADER_HEIGHT = 44;

// Plain elements styled once, not toolkit controls styled for each row: a
// long list renders many rows on a keystroke. They take the look the theme
// gives the table's own cells.
const ReferenceButton = styled("button")(({ theme }) => ({
  ...theme.typography.body2,
  fontWeight: 600,
  color: theme.tokens.color.text.link,
  textDecoration: "underline",
  textUnderlineOffset: 2,
  background: "none",
  border: 0,
  padding: 0,
  cursor: "pointer",
  borderRadius: theme.shape.borderRadius,
  "&:focus-visible": { outline: `2px solid ${theme.tokens.color.focusRing}`, outlineOffset: 2 },
}));

const Row = styled("tr")(({ theme }) => ({
  cursor: "pointer",
  "&:hover": { backgroundColor: theme.palette.action.hover },
}));

const Cell = styled("td")(({ theme }) => ({
  ...theme.typography.body2,
  padding: "6px 16px",
  verticalAlign: "middle",
  borderBottom: `1px solid ${theme.tokens.color.border.subtle}`,
  color: theme.palette.text.primary,
  '&[data-align="right"]': { textAlign: "right" },
  "&[data-nowrap]": { whiteSpace: "nowrap" },
  "&[data-strong]": { fontWeight: 700 },
}));

const School = styled("div")(({ theme }) => ({
  ...theme.typography.caption,
  color: theme.palette.text.secondary,
  overflow: "hidden",
  textOverflow: "ellipsis",
  whiteSpace: "nowrap",
}));

const COLUMN_WIDTHS = ["14%", "20%", "18%", "26%", "11%", "11%"] as const;

export function OrderTableColumns() {
  return (
    <colgroup>
      {COLUMN_WIDTHS.map((width, index) => (
        <col key={index} style={{ width }} />
      ))}
    </colgroup>
  );
}

export function OrderTableHead() {
  const { t } = useTranslation();
  const head = { height: ORDER_TABLE_HEADER_HEIGHT, py: 0, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" } as const;
  return (
    <TableHead>
      <TableRow aria-rowindex={1}>
        <TableCell sx={head}>{t("orders.table.columns.date")}</TableCell>
        <TableCell sx={head}>{t("orders.table.columns.order")}</TableCell>
        <TableCell sx={head}>{t("orders.table.columns.items")}</TableCell>
        <TableCell sx={head}>{t("orders.table.columns.status")}</TableCell>
        <TableCell sx={head} align="right">
          {t("orders.table.columns.payout")}
        </TableCell>
        <TableCell sx={head}>
          <span style={visuallyHidden}>{t("orders.table.columns.actions")}</span>
        </TableCell>
      </TableRow>
    </TableHead>
  );
}

export interface OrderRowProps {
  metrics: OrderMoneyMetrics;
  /** The school of the order's engagement, when known. */
  schoolName: string | undefined;
  /** The row's place among the table's rows, from 0. */
  index: number;
  /** Holds the table's keyboard position: only this row's controls are in the tab order. */
  active: boolean;
  /** The table's texts and language, read once for all its rows. */
  t: TFunction;
  locale: string;
  onOpen: (orderId: string) => void;
  onRefund: (orderId: string) => void;
  rowRef?: Ref<HTMLTableRowElement>;
  onFocus?: (index: number) => void;
}

/** Rendered again only when its own props change, so a keystroke re-renders the rows that change. */
export const OrderRow = memo(function OrderRow({ metrics, schoolName, index, active, t, locale, onOpen, onRefund, rowRef, onFocus }: OrderRowProps) {
  const { order } = metrics;
  const tabIndex = active ? 0 : -1;
  const reference = orderReference(order.id);
  const date = dateText(order.createdAt, locale);
  const line = orderStatusLine(metrics);
  const refund = (event: MouseEvent) => {
    event.stopPropagation();
    onRefund(order.id);
  };
  // A click anywhere on the row opens the order. The reference button holds
  // the row's focus and keyboard activation; its click bubbles up to here,
  // and the refund button stops its own.
  return (
    <Row
      ref={rowRef}
      data-index={index}
      data-testid="order-row"
      aria-rowindex={index + 2}
      onClick={() => onOpen(order.id)}
      onFocus={onFocus === undefined ? undefined : () => onFocus(index)}
    >
      <Cell data-nowrap>{date}</Cell>
      <Cell>
        <ReferenceButton type="button" data-row-focus tabIndex={tabIndex} aria-label={t("orders.table.openAria", { ref: `#${reference}`, date })}>
          #{reference}
        </ReferenceButton>
        <School>{schoolName ?? t("orders.table.unknownSchool")}</School>
      </Cell>
      <Cell>{itemsSummaryText(orderItemsSummary(order.items), t)}</Cell>
      <Cell>
        <OrderStatusChip status={order.status} label={t(`orders.status.${order.status}`)} />
        <OrderStatusLine line={line} text={statusLineText(line, t, locale)} />
      </Cell>
      <Cell data-align="right" data-nowrap data-strong>
        {moneyText(metrics.payoutCents, locale)}
      </Cell>
      <Cell data-align="right">
        {isRefundOwed(order) && (
          <Button
            size="small"
            variant="outlined"
            color="warning"
            tabIndex={tabIndex}
            aria-label={t("orders.refund.actionAria", { ref: reference, date })}
            onClick={refund}
          >
            {t("orders.refund.action")}
          </Button>
        )}
      </Cell>
    </Row>
  );
});
