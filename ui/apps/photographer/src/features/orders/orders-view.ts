// What the orders screen shows for its filters: the school filter's choices,
// the orders each filter keeps, the tab counts and rows, and which empty text
// a tab without rows gets.
import { engagementDisplayName, type NamedSchool } from "../engagements/display-name";
import type { Engagement } from "../engagements/engagement-record";
import { filterOrdersByRange, type OrderDateRange } from "./order-ranges";
import type { Order } from "./order-record";
import { isOrderInTab, type OrderTab, type TabSources } from "./order-tabs";

/** The school filter's value that keeps every engagement. */
export const ALL_SCHOOLS = "all";

export interface SchoolFilterChoice {
  engagementId: string;
  label: string;
}

type EngagementLike = Pick<Engagement, "id" | "schoolId" | "pictureDayDates">;

/** The engagements that have at least one order, labelled and ordered by their label in the locale. */
export function schoolFilterChoices(
  orders: readonly Pick<Order, "engagementId">[],
  engagements: readonly EngagementLike[],
  schools: readonly NamedSchool[],
  locale: string,
): SchoolFilterChoice[] {
  const withOrders = new Set(orders.map((order) => order.engagementId));
  const collator = new Intl.Collator(locale);
  return engagements
    .filter((engagement) => withOrders.has(engagement.id))
    .map((engagement) => ({ engagementId: engagement.id, label: engagementDisplayName(engagement, schools, locale) }))
    .sort((a, b) => collator.compare(a.label, b.label));
}

/** The school name of each engagement whose school is known, by engagement id. */
export function schoolNamesByEngagement(engagements: readonly Pick<Engagement, "id" | "schoolId">[], schools: readonly NamedSchool[]): Map<string, string> {
  const schoolName = new Map(schools.map((school) => [school.id, school.name]));
  const names = new Map<string, string>();
  for (const engagement of engagements) {
    const name = schoolName.get(engagement.schoolId);
    if (name !== undefined) names.set(engagement.id, name);
  }
  return names;
}

export interface OrdersFilters {
  /** ALL_SCHOOLS or an engagement id. */
  engagement: string;
  range: OrderDateRange;
  query: string;
  /** The tab the photographer picked; null until they pick one. */
  chosenTab: OrderTab | null;
}

export function filterOrdersByEngagement(orders: readonly Order[], engagement: string): Order[] {
  return engagement === ALL_SCHOOLS ? [...orders] : orders.filter((order) => order.engagementId === engagement);
}

/** The chosen school's orders (any date) and those of them within the range. */
export function orderTabSources(orders: readonly Order[], engagement: string, range: OrderDateRange, nowMs: number): TabSources {
  const engagementFiltered = filterOrdersByEngagement(orders, engagement);
  return { engagementFiltered, rangeFiltered: filterOrdersByRange(engagementFiltered, range, nowMs) };
}

/**
 * The text of a tab without rows: "no match" when a search or a school
 * narrows it and the tab would have orders without them ("All": any order in
 * the range at all), else the tab's own empty text.
 */
export function emptyTextKey(orders: readonly Order[], filters: OrdersFilters, tab: OrderTab, nowMs: number): string {
  const narrowed = filters.query.trim() !== "" || filters.engagement !== ALL_SCHOOLS;
  if (narrowed) {
    const unnarrowed = tab === "all" ? filterOrdersByRange(orders, filters.range, nowMs) : orders.filter((order) => isOrderInTab(order, tab));
    if (unnarrowed.length > 0) return "orders.empty.noMatch";
  }
  return `orders.empty.${tab}`;
}
