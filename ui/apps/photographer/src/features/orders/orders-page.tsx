// The orders screen: filters, the payout tiles, the refunds-owed callout, and
// the orders of the shown tab.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Tab from "@mui/material/Tab";
import Tabs from "@mui/material/Tabs";
import { PageLayout, StatTile } from "@lumenfold/workspace-ui";
import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { useErrorReference } from "../logging/use-error-reference";
import { moneyText } from "./money-text";
import { OrderDrawer } from "./order-drawer";
import { orderMoneyMetrics, sumOrderMetrics } from "./order-metrics";
import type { OrderDateRange } from "./order-ranges";
import type { Order } from "./order-record";
import { ORDER_TABS, type OrderTab } from "./order-tabs";
import { OrdersTabPanel } from "./orders-tab-panel";
import { RefundOrderDialog } from "./refund-order-dialog";
import { OrdersToolbar } from "./orders-toolbar";
import { ALL_SCHOOLS, emptyTextKey } from "./orders-view";
import { useMyOrders } from "./use-my-orders";
import { useOrdersView } from "./use-orders-view";
import { useOrderNames } from "./use-order-names";

const NO_ORDERS: readonly Order[] = [];

interface RefundTarget {
  order: Order;
  open: boolean;
  serial: number;
}

/** Sends "orders_dashboard_viewed" once per visit, as soon as analytics is running. */
function useViewedOnce() {
  const { capture, client } = useAnalytics();
  const sent = useRef(false);
  useEffect(() => {
    if (sent.current || client === null) return;
    sent.current = true;
    capture("orders_dashboard_viewed");
  }, [capture, client]);
}

export function OrdersPage() {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  const orders = useMyOrders();
  const all = orders.data ?? NO_ORDERS;
  const names = useOrderNames(all, locale);
  const reference = useErrorReference(orders.error);
  const [engagement, setEngagement] = useState(ALL_SCHOOLS);
  const [range, setRange] = useState<OrderDateRange>("30d");
  const [query, setQuery] = useState("");
  const [chosenTab, setChosenTab] = useState<OrderTab | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);
  const [refunding, setRefunding] = useState<RefundTarget | null>(null);
  useViewedOnce();

  // The rows follow the box as a deferred update, so the box takes each
  // keystroke at once and a slow render of rows gives way to the next one.
  const settledQuery = useDeferredValue(query);
  const metrics = useMemo(() => new Map(all.map((order) => [order.id, orderMoneyMetrics(order)])), [all]);
  // The ranges count back from when the list or the range last changed.
  const nowMs = useMemo(() => Date.now(), [all, range]);
  const filters = { engagement, range, query: settledQuery, chosenTab };
  const view = useOrdersView(all, filters, nowMs);
  const totals = useMemo(() => sumOrderMetrics(view.sources.rangeFiltered.map((order) => metrics.get(order.id)!)), [view.sources, metrics]);
  const loaded = orders.data !== undefined;

  // The drawer shows the open order as the list has it now, so it follows
  // refreshed data and closes when the order is gone.
  const openMetrics = openId === null ? undefined : metrics.get(openId);
  useEffect(() => {
    if (openId !== null && loaded && !metrics.has(openId)) setOpenId(null);
  }, [openId, loaded, metrics]);

  const open = useCallback((orderId: string) => setOpenId(orderId), []);
  // A fresh dialog for each opening; it keeps the order it was opened for
  // should the order leave the list while the dialog is open.
  const refund = useCallback(
    (orderId: string) => {
      const order = metrics.get(orderId)?.order;
      if (order !== undefined) setRefunding((last) => ({ order, open: true, serial: (last?.serial ?? 0) + 1 }));
    },
    [metrics],
  );
  const refundOrder = refunding === null ? undefined : (metrics.get(refunding.order.id)?.order ?? refunding.order);

  const tile = (cents: number) => (loaded ? moneyText(cents, locale) : "—");
  const owed = view.counts.needsAction;
  return (
    <div data-screen="orders">
      <PageLayout
        title={t("orders.title")}
        width="extended"
        toolbar={
          <OrdersToolbar
            query={query}
            onQuery={setQuery}
            engagement={engagement}
            onEngagement={setEngagement}
            choices={names.choices}
            range={range}
            onRange={setRange}
          />
        }
      >
        <Box sx={{ display: "grid", gridTemplateColumns: { xs: "1fr", sm: "repeat(3, 1fr)" }, gap: 2, mb: 3 }}>
          <StatTile label={t("orders.tiles.payout")} value={tile(totals.payoutCents)} />
          <StatTile label={t("orders.tiles.sales")} value={tile(totals.salesCents)} />
          <StatTile label={t("orders.tiles.orders")} value={loaded ? totals.orderCount.toLocaleString(locale) : "—"} />
        </Box>
        {owed > 0 && (
          <Alert
            severity="warning"
            sx={{ mb: 2 }}
            action={
              view.tab === "needsAction" ? undefined : (
                <Button color="inherit" size="small" onClick={() => setChosenTab("needsAction")}>
                  {t("orders.callout.review")}
                </Button>
              )
            }
          >
            {t("orders.callout.refundsOwed", { count: owed })}
          </Alert>
        )}
        <Tabs
          value={view.tab}
          onChange={(_event, tab: OrderTab) => setChosenTab(tab)}
          variant="scrollable"
          scrollButtons="auto"
          allowScrollButtonsMobile
          sx={{ mb: 2, borderBottom: 1, borderColor: "divider" }}
        >
          {ORDER_TABS.map((tab) => (
            <Tab key={tab} value={tab} id={`orders-tab-${tab}`} aria-controls="orders-tab-panel" label={t(`orders.tabs.${tab}`, { count: view.counts[tab] })} />
          ))}
        </Tabs>
        <Box role="tabpanel" id="orders-tab-panel" aria-labelledby={`orders-tab-${view.tab}`}>
          <OrdersTabPanel
            tab={view.rowsTab}
            isLoading={orders.isLoading}
            isError={orders.isError}
            errorReference={reference}
            rows={view.rows}
            emptyKey={view.rows.length === 0 ? emptyTextKey(all, filters, view.rowsTab, nowMs) : ""}
            metrics={metrics}
            schoolNames={names.schoolNames}
            onViewAll={() => setChosenTab("all")}
            onOpen={open}
            onRefund={refund}
          />
        </Box>
        <OrderDrawer
          metrics={openMetrics}
          schoolName={openMetrics === undefined ? undefined : names.schoolNames.get(openMetrics.order.engagementId)}
          onClose={() => setOpenId(null)}
          onRefund={refund}
        />
        {refunding !== null && refundOrder !== undefined && (
          <RefundOrderDialog
            key={refunding.serial}
            order={refundOrder}
            open={refunding.open}
            onClose={() => setRefunding((last) => last && { ...last, open: false })}
            onExited={() => setRefunding((last) => (last?.open === false ? null : last))}
          />
        )}
      </PageLayout>
    </div>
  );
}
