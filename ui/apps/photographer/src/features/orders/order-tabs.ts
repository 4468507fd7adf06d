// The tabs the order list is split into, and how many orders each holds.
import type { Order } from "./order-record";
import { isRefundOwed, matchesOrderSearch, orderHold } from "./order-rules";

export const ORDER_TABS = ["needsAction", "inProgress", "completed", "refundsDisputes", "all"] as const;
export type OrderTab = (typeof ORDER_TABS)[number];

const IN_PROGRESS: ReadonlySet<string> = new Set(["confirmed", "processing", "shipped"]);

function hasEntries(map: Record<string, unknown> | undefined): boolean {
  return map !== undefined && Object.keys(map).length > 0;
}

export function isOrderInTab(order: Order, tab: OrderTab): boolean {
  switch (tab) {
    case "needsAction":
      return isRefundOwed(order);
    case "inProgress":
      return IN_PROGRESS.has(order.status);
    case "completed":
      return order.status === "delivered";
    case "refundsDisputes":
      return (
        order.status === "refunded" ||
        order.status === "rejected" ||
        hasEntries(order.refunds) ||
        (order.amountRefundedCents ?? 0) > 0 ||
        hasEntries(order.disputes) ||
        orderHold(order) !== null
      );
    case "all":
      return true;
  }
}

export interface TabSources {
  /** The orders of the chosen school, whatever their date. */
  engagementFiltered: readonly Order[];
  /** Those of them within the chosen date range. */
  rangeFiltered: readonly Order[];
}

/** "All" lists the orders in the range; every other tab its orders of any date. */
export function ordersInTab(tab: OrderTab, sources: TabSources): Order[] {
  if (tab === "all") return [...sources.rangeFiltered];
  return sources.engagementFiltered.filter((order) => isOrderInTab(order, tab));
}

export function orderTabCounts(sources: TabSources): Record<OrderTab, number> {
  const counts = {} as Record<OrderTab, number>;
  for (const tab of ORDER_TABS) counts[tab] = ordersInTab(tab, sources).length;
  return counts;
}

/** The chosen tab, else "needsAction" while it holds orders, else "all". */
export function shownOrderTab(chosen: OrderTab | null, counts: Record<OrderTab, number>): OrderTab {
  if (chosen !== null) return chosen;
  return counts.needsAction > 0 ? "needsAction" : "all";
}

/** The rows of a tab that match the search, newest first. */
export function orderListRows(tab: OrderTab, sources: TabSources, query: string): Order[] {
  // Each date is read once: a long list would otherwise parse it at every comparison.
  return ordersInTab(tab, sources)
    .filter((order) => matchesOrderSearch(order, query))
    .map((order) => ({ order, at: Date.parse(order.createdAt) }))
    .sort((a, b) => b.at - a.at)
    .map(({ order }) => order);
}
