// The order's detail drawer: summary, items, fulfilment, money, refunds and
// disputes, and the refund button for an order that can still be refunded.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Drawer from "@mui/material/Drawer";
import IconButton from "@mui/material/IconButton";
import Typography from "@mui/material/Typography";
import { formatShortDate, XMarkIcon } from "@lumenfold/workspace-ui";
import { useId } from "react";
import { useTranslation } from "react-i18next";

import { OrderItemsSection } from "./order-drawer-items";
import { OrderFulfilmentSection } from "./order-drawer-fulfilment";
import { DisputesSection, RefundHistorySection } from "./order-drawer-history";
import { OrderMoneySection } from "./order-drawer-money";
import { DefinitionList, DefinitionRow, DrawerSection } from "./order-drawer-parts";
import type { OrderMoneyMetrics } from "./order-metrics";
import { isOrderRemoved } from "./order-record";
import { isRefundable, orderReference } from "./order-rules";
import { OrderStatusBlock } from "./order-status";

export interface OrderDrawerProps {
  /** The open order's metrics; none while no order is open. */
  metrics: OrderMoneyMetrics | undefined;
  schoolName: string | undefined;
  onClose: () => void;
  onRefund: (orderId: string) => void;
}

export function OrderDrawer({ metrics, schoolName, onClose, onRefund }: OrderDrawerProps) {
  const titleId = useId();
  return (
    <Drawer
      anchor="right"
      open={metrics !== undefined}
      onClose={onClose}
      slotProps={{
        paper: {
          role: "dialog",
          "aria-modal": true,
          "aria-labelledby": titleId,
          sx: { width: { xs: "100%", sm: 480 }, p: 3 },
        },
      }}
    >
      {metrics !== undefined && <OrderDetail metrics={metrics} schoolName={schoolName} titleId={titleId} onClose={onClose} onRefund={onRefund} />}
    </Drawer>
  );
}

interface OrderDetailProps extends Omit<OrderDrawerProps, "metrics"> {
  metrics: OrderMoneyMetrics;
  titleId: string;
}

function OrderDetail({ metrics, schoolName, titleId, onClose, onRefund }: OrderDetailProps) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const { order } = metrics;
  return (
    <Box data-testid="order-detail">
      <Box sx={{ display: "flex", alignItems: "flex-start", gap: 1 }}>
        <Typography id={titleId} variant="h5" component="h2" sx={{ flex: 1 }}>
          {t("orders.detail.title", { orderRef: orderReference(order.id) })}
        </Typography>
        <IconButton aria-label={t("orders.detail.close")} onClick={onClose} edge="end">
          <XMarkIcon />
        </IconButton>
      </Box>
      <Box sx={{ mt: 1 }}>
        <OrderStatusBlock metrics={metrics} />
      </Box>

      <DrawerSection id="order-detail-summary">
        <DefinitionList texts>
          <DefinitionRow text term={t("orders.detail.date")} value={formatShortDate(order.createdAt, locale)} />
          <DefinitionRow text term={t("orders.detail.school")} value={schoolName ?? t("orders.table.unknownSchool")} />
          <DefinitionRow
            text
            term={t("orders.detail.parent")}
            value={isOrderRemoved(order) ? t("orders.table.customerRemoved") : order.parentEmail}
          />
        </DefinitionList>
      </DrawerSection>

      <OrderItemsSection order={order} />
      <OrderFulfilmentSection order={order} />
      <OrderMoneySection metrics={metrics} />
      <RefundHistorySection order={order} />
      <DisputesSection order={order} />

      {isRefundable(order) && (
        <Box sx={{ mt: 3 }}>
          <Button variant="contained" color="warning" onClick={() => onRefund(order.id)}>
            {t("orders.refund.action")}
          </Button>
        </Box>
      )}
    </Box>
  );
}
