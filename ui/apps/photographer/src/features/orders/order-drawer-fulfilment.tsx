// The drawer's fulfilment: how the order travels, where to, the lab's order
// numbers, tracking, and the shipping dates.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { formatShortDate } from "@lumenfold/workspace-ui";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { ExternalLink } from "../app-settings/external-link";
import { shipToLines, trackingLines } from "./order-detail";
import { DrawerSection } from "./order-drawer-parts";
import type { Order } from "./order-record";

function Labelled({ label, children }: { label: string; children: ReactNode }) {
  return (
    <Box sx={{ mt: 1 }}>
      <Typography variant="caption" component="div" color="text.secondary">
        {label}
      </Typography>
      {children}
    </Box>
  );
}

export function OrderFulfilmentSection({ order }: { order: Order }) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const shipTo = shipToLines(order);
  const tracking = trackingLines(order);
  const labNumbers = order.labOrderNumbers ?? [];
  const delivered = order.status === "delivered" || order.deliveredAt !== undefined;
  // An order that went on its way without a tracking number has still shipped.
  const shipped = delivered || order.status === "shipped" || order.shippedAt !== undefined;
  const dates = [
    order.shippedAt === undefined ? null : t("orders.detail.shippedOn", { date: formatShortDate(order.shippedAt, locale) }),
    order.deliveredAt === undefined ? null : t("orders.detail.deliveredOn", { date: formatShortDate(order.deliveredAt, locale) }),
    delivered || order.estimatedDeliveryAt === undefined ? null : t("orders.detail.estimatedDelivery", { date: formatShortDate(order.estimatedDeliveryAt, locale) }),
  ].filter((line): line is string => line !== null);

  return (
    <DrawerSection heading={t("orders.detail.fulfillment.heading")} id="order-detail-fulfilment">
      <Typography variant="body2">{t(`orders.detail.fulfillment.${order.fulfillmentMethod}`)}</Typography>
      {shipTo !== null && (
        <Labelled label={t("orders.detail.shipTo")}>
          {shipTo.map((line, index) => (
            <Typography key={index} variant="body2">
              {line}
            </Typography>
          ))}
        </Labelled>
      )}
      {labNumbers.length > 0 && (
        <Labelled label={t("orders.detail.labOrderNumber")}>
          <Typography variant="body2">{labNumbers.join(", ")}</Typography>
        </Labelled>
      )}
      {tracking.length > 0 ? (
        <Labelled label={t("orders.detail.tracking")}>
          {tracking.map((line, index) => (
            <Typography key={index} variant="body2" data-testid="tracking-line">
              {line.url === null ? line.text : <ExternalLink href={line.url}>{line.text}</ExternalLink>}
            </Typography>
          ))}
        </Labelled>
      ) : (
        !shipped && (
          <Typography variant="body2" color="text.secondary" sx={{ mt: 1 }}>
            {t("orders.detail.notShipped")}
          </Typography>
        )
      )}
      {dates.map((line) => (
        <Typography key={line} variant="body2" color="text.secondary" sx={{ mt: 0.5 }}>
          {line}
        </Typography>
      ))}
    </DrawerSection>
  );
}
