// The benchmark page: 3,000 orders, searched and split into tabs through the
// orders screen's own virtual table beside the same rows rendered in full.
// The address's fragment picks the side (see mountSides).
import { ScrollRegion } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Tab from "@mui/material/Tab";
import Table from "@mui/material/Table";
import TableBody from "@mui/material/TableBody";
import Tabs from "@mui/material/Tabs";
import TextField from "@mui/material/TextField";
import { useDeferredValue, useLayoutEffect, useState } from "react";
import { useTranslation } from "react-i18next";

import commonTexts from "../../ui/packages/i18n/src/locales/en/common.json";
import { orderFixture } from "../../ui/apps/photographer/src/features/orders/order-fixture";
import { orderMoneyMetrics, type OrderMoneyMetrics } from "../../ui/apps/photographer/src/features/orders/order-metrics";
import type { Order, OrderStatus } from "../../ui/apps/photographer/src/features/orders/order-record";
import { OrderRow, OrderTableColumns, OrderTableHead } from "../../ui/apps/photographer/src/features/orders/order-row";
import { OrderTable } from "../../ui/apps/photographer/src/features/orders/order-table";
import { ORDER_TABS, type OrderTab } from "../../ui/apps/photographer/src/features/orders/order-tabs";
import { ALL_SCHOOLS } from "../../ui/apps/photographer/src/features/orders/orders-view";
import { useOrdersView } from "../../ui/apps/photographer/src/features/orders/use-orders-view";
import { mountSides, type SideProps } from "../ui_bench_sides";

const ORDERS = 3000;
const NOW = Date.parse("2026-06-01T12:00:00Z");
const DAY = 86_400_000;
const ENGAGEMENTS = Array.from({ length: 12 }, (_, i) => `e0000000-0000-4000-8000-${String(i).padStart(12, "0")}`);
const SCHOOL_NAMES = new Map(ENGAGEMENTS.map((id, i) => [id, `${["Oak Ridge", "Maple Grove", "Lincoln", "Riverside"][i % 4]} Elementary ${i}`]));
const hex = (n: number, width: number) => n.toString(16).padStart(width, "0");

// Of each twenty orders: one the lab rejected (a refund owed), two refunded,
// seven delivered and ten on their way.
const STATUS_CYCLE: OrderStatus[] = [
  "rejected", "refunded", "refunded", "delivered", "delivered", "delivered", "delivered", "delivered", "delivered", "delivered",
  "confirmed", "confirmed", "confirmed", "processing", "processing", "processing", "shipped", "shipped", "shipped", "shipped",
];

function makeOrders(): Order[] {
  const orders: Order[] = [];
  for (let i = 0; i < ORDERS; i += 1) {
    const status = STATUS_CYCLE[i % STATUS_CYCLE.length]!;
    const subtotal = 1500 + (i % 40) * 100;
    const base = orderFixture();
    orders.push(
      orderFixture({
        id: `${hex(i * 7919, 8)}-${hex(i, 4)}-4000-8000-${hex(i * 104729, 12)}`,
        engagementId: ENGAGEMENTS[i % ENGAGEMENTS.length]!,
        parentEmail: `parent${i}@family${i % 97}.example`,
        status,
        items: [
          { ...base.items[0]!, id: `1e000000-0000-4000-8000-${hex(i * 2, 12)}`, quantity: 1 + (i % 3), unitPriceCents: subtotal },
          { ...base.items[0]!, id: `1e000000-0000-4000-8000-${hex(i * 2 + 1, 12)}`, labCatalogItemId: undefined, unitPriceCents: 500 },
        ],
        subtotalCents: subtotal,
        shippingCents: 600,
        totalCents: subtotal + 600,
        revenueSplitSnapshot: {
          _v: 2,
          applicationFeeCents: 900,
          schoolDonationCents: 100,
          photographerShareCents: subtotal - 300,
          labPrintCostCents: 400,
          labShippingCents: 300,
          donationPercentStandard: 5,
        },
        ...(status === "rejected" ? { labSubmissionIdempotencyKey: `lab-${i}`, rejectedAt: new Date(NOW - i * 3600_000).toISOString() } : {}),
        createdAt: new Date(NOW - (i % 700) * DAY - i * 1000).toISOString(),
      }),
    );
  }
  return orders;
}

const orders = makeOrders();
const metrics = new Map<string, OrderMoneyMetrics>(orders.map((order) => [order.id, orderMoneyMetrics(order)]));
const noop = () => {};

// The same head and rows as the virtual table, every row rendered.
function FullTable({ rows }: { rows: readonly Order[] }) {
  const { t, i18n } = useTranslation();
  return (
    <ScrollRegion label="Orders" variant="outlined">
      <Box sx={{ minWidth: 760, maxHeight: "max(320px, calc(100vh - 220px))", overflowY: "auto" }}>
        <Table stickyHeader size="small" aria-label="Orders" sx={{ tableLayout: "fixed" }}>
          <OrderTableColumns />
          <OrderTableHead />
          <TableBody>
            {rows.map((order, index) => (
              <OrderRow
                key={order.id}
                metrics={metrics.get(order.id)!}
                schoolName={SCHOOL_NAMES.get(order.engagementId)}
                index={index}
                active={index === 0}
                t={t}
                locale={i18n.language}
                onOpen={noop}
                onRefund={noop}
              />
            ))}
          </TableBody>
        </Table>
      </Box>
    </ScrollRegion>
  );
}

function Side({ label, full }: SideProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [tab, setTab] = useState<OrderTab>("all");
  // The rows follow the box as a deferred update, as on the orders screen.
  const settledQuery = useDeferredValue(query);
  const view = useOrdersView(orders, { engagement: ALL_SCHOOLS, range: "all", query: settledQuery, chosenTab: tab }, NOW);
  // Tells the benchmark which text and tab the committed rows answer.
  useLayoutEffect(() => {
    (window as { __benchSettled?: (state: string) => void }).__benchSettled?.(`${settledQuery}|${view.rowsTab}`);
  }, [settledQuery, view.rowsTab]);
  return (
    <Box sx={{ flex: 1, minWidth: 0, display: "grid", gap: 1, alignContent: "start" }}>
      <TextField size="small" type="search" value={query} onChange={(event) => setQuery(event.target.value)} slotProps={{ htmlInput: { "aria-label": label } }} />
      <Tabs value={view.tab} onChange={(_event, value: OrderTab) => setTab(value)}>
        {ORDER_TABS.map((value) => (
          <Tab key={value} value={value} data-tab={value} label={t(`orders.tabs.${value}`, { count: view.counts[value] })} />
        ))}
      </Tabs>
      <div data-count={view.rows.length} data-side={label}>
        {full ? (
          <FullTable rows={view.rows} />
        ) : (
          <OrderTable rows={view.rows} metrics={metrics} schoolNames={SCHOOL_NAMES} regionLabel="Orders table" caption="Orders" onOpen={noop} onRefund={noop} />
        )}
      </div>
    </Box>
  );
}

mountSides(Side, "common", commonTexts);
