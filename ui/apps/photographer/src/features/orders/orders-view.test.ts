import { describe, expect, it } from "vitest";

import { orderFixture } from "./order-fixture";
import type { Order } from "./order-record";
import { orderListRows, orderTabCounts } from "./order-tabs";
import { ALL_SCHOOLS, emptyTextKey, orderTabSources, schoolFilterChoices, schoolNamesByEngagement, type OrdersFilters } from "./orders-view";

const NOW = Date.parse("2026-06-01T12:00:00Z");
const DAY = 86_400_000;
const ENG_A = "aaaaaaaa-0000-4000-8000-000000000001";
const ENG_B = "bbbbbbbb-0000-4000-8000-000000000002";
const ENG_C = "cccccccc-0000-4000-8000-000000000003";
const SCHOOL_1 = "11111111-0000-4000-8000-000000000001";
const SCHOOL_2 = "22222222-0000-4000-8000-000000000002";

let serial = 0;
function order(engagementId: string, daysAgo: number, over: Partial<Order> = {}): Order {
  serial += 1;
  return orderFixture({
    id: `0000${String(serial).padStart(4, "0")}-0000-4000-8000-000000000000`,
    engagementId,
    totalCents: 1000,
    createdAt: new Date(NOW - daysAgo * DAY).toISOString(),
    ...over,
  });
}

const engagement = (id: string, schoolId: string, start: string) => ({
  id,
  schoolId,
  pictureDayDates: [{ id: "dddddddd-0000-4000-8000-000000000000", start, end: start.replace("T13", "T20"), timezone: "UTC" }],
});

const filters = (over: Partial<OrdersFilters> = {}): OrdersFilters => ({ engagement: ALL_SCHOOLS, range: "30d", query: "", chosenTab: null, ...over });

describe("school filter", () => {
  const engagements = [
    engagement(ENG_A, SCHOOL_2, "2026-10-06T13:00:00Z"),
    engagement(ENG_B, SCHOOL_1, "2026-09-01T13:00:00Z"),
    engagement(ENG_C, SCHOOL_1, "2026-11-01T13:00:00Z"),
  ];
  const schools = [
    { id: SCHOOL_1, name: "Élan Academy" },
    { id: SCHOOL_2, name: "Zinnia School" },
  ];

  it("offers the engagements with orders, by label in the language's order", () => {
    const orders = [order(ENG_A, 1), order(ENG_B, 2), order(ENG_B, 3)];
    expect(schoolFilterChoices(orders, engagements, schools, "fr")).toEqual([
      { engagementId: ENG_B, label: "Élan Academy — 1 septembre 2026" },
      { engagementId: ENG_A, label: "Zinnia School — 6 octobre 2026" },
    ]);
  });

  it("names the school of each engagement whose school is known", () => {
    const names = schoolNamesByEngagement([...engagements, { id: "eeeeeeee-0000-4000-8000-000000000000", schoolId: "99999999-0000-4000-8000-000000000000" }], schools);
    expect(Object.fromEntries(names)).toEqual({ [ENG_A]: "Zinnia School", [ENG_B]: "Élan Academy", [ENG_C]: "Élan Academy" });
  });

  it("narrows every tab to the engagement; the range narrows only All", () => {
    const orders = [order(ENG_A, 1), order(ENG_A, 60, { status: "delivered" }), order(ENG_B, 2, { status: "delivered" })];
    const sources = orderTabSources(orders, ENG_A, "7d", NOW);
    expect(orderTabCounts(sources)).toEqual({ needsAction: 0, inProgress: 1, completed: 1, refundsDisputes: 0, all: 1 });
    expect(orderListRows("all", sources, "").map((o) => o.id)).toEqual([orders[0]!.id]);
    expect(orderListRows("completed", sources, "").map((o) => o.id)).toEqual([orders[1]!.id]);
  });
});

describe("empty text", () => {
  const orders = [order(ENG_A, 1), order(ENG_A, 45, { status: "delivered" }), order(ENG_B, 100, { status: "delivered" })];

  it.each<[string, Partial<OrdersFilters>, Parameters<typeof emptyTextKey>[2], string]>([
    ["a search hides the orders in the range", { query: "#ffff" }, "all", "orders.empty.noMatch"],
    ["a school hides the orders in the range", { engagement: ENG_C }, "all", "orders.empty.noMatch"],
    ["no order in the range at all, searched or not", { range: "7d", query: "zzz", engagement: ENG_B }, "all", "orders.empty.noMatch"],
    ["nothing in a tab without a search", {}, "needsAction", "orders.empty.needsAction"],
    ["a search in a tab that has no orders anyway", { query: "zzz" }, "refundsDisputes", "orders.empty.refundsDisputes"],
    ["a school in a tab that has orders of another school", { engagement: ENG_C }, "completed", "orders.empty.noMatch"],
  ])("%s", (_name, over, tab, key) => {
    expect(emptyTextKey(orders, filters(over), tab, NOW)).toBe(key);
  });

  it("gives the range's own text when nothing at all falls in it", () => {
    const old = [order(ENG_A, 100)];
    expect(emptyTextKey(old, filters({ query: "zzz", range: "7d" }), "all", NOW)).toBe("orders.empty.all");
  });
});
