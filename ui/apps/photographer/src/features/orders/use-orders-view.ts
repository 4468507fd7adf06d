// The orders screen's view of its filters, each part worked out again only
// when what it depends on changes: a tab change or a keystroke leaves the
// school and range filtering and the tab counts as they were. The caller
// passes the search text already deferred.
import { useDeferredValue, useMemo } from "react";

import type { Order } from "./order-record";
import { orderListRows, orderTabCounts, shownOrderTab, type OrderTab, type TabSources } from "./order-tabs";
import { orderTabSources, type OrdersFilters } from "./orders-view";

export interface OrdersView {
  sources: TabSources;
  counts: Record<OrderTab, number>;
  tab: OrderTab;
  /** The tab the rows are of: the shown tab, a moment later after a change. */
  rowsTab: OrderTab;
  /** The rows tab's orders that match the search, newest first. */
  rows: Order[];
}

export function useOrdersView(orders: readonly Order[], filters: OrdersFilters, nowMs: number): OrdersView {
  const { engagement, range, query, chosenTab } = filters;
  const sources = useMemo(() => orderTabSources(orders, engagement, range, nowMs), [orders, engagement, range, nowMs]);
  const counts = useMemo(() => orderTabCounts(sources), [sources]);
  const tab = shownOrderTab(chosenTab, counts);
  // The tabs follow a click at once; the rows follow as a deferred update, so
  // rendering them gives way to the next input.
  const rowsTab = useDeferredValue(tab);
  const rows = useMemo(() => orderListRows(rowsTab, sources, query), [rowsTab, sources, query]);
  return { sources, counts, tab, rowsTab, rows };
}
