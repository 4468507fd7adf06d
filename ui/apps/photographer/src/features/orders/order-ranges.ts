// The date ranges the order totals and lists can be narrowed to.
import type { Order } from "./order-record";

export const ORDER_DATE_RANGES = ["7d", "30d", "90d", "ytd", "all"] as const;
export type OrderDateRange = (typeof ORDER_DATE_RANGES)[number];

const DAY_MS = 86_400_000;
const RANGE_DAYS = { "7d": 7, "30d": 30, "90d": 90 } as const;

/** The first instant of the range in milliseconds, or null when it has no start. */
export function orderRangeStart(range: OrderDateRange, nowMs: number): number | null {
  if (range === "all") return null;
  if (range === "ytd") return Date.UTC(new Date(nowMs).getUTCFullYear(), 0, 1);
  return nowMs - RANGE_DAYS[range] * DAY_MS;
}

/** The orders created at or after the range's start. */
export function filterOrdersByRange<T extends Pick<Order, "createdAt">>(orders: readonly T[], range: OrderDateRange, nowMs: number): T[] {
  const start = orderRangeStart(range, nowMs);
  if (start === null) return [...orders];
  return orders.filter((order) => Date.parse(order.createdAt) >= start);
}
