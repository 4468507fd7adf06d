// The one-line count of what an order holds.
import type { OrderItem } from "./order-record";

export interface ItemsSummary {
  packages: number;
  prints: number;
  downloads: number;
}

/** Package items count once per package line; other lab items are prints, the rest downloads, by quantity. */
export function orderItemsSummary(items: readonly Pick<OrderItem, "packageLineId" | "labCatalogItemId" | "quantity">[]): ItemsSummary {
  const packageLines = new Set<string>();
  let prints = 0;
  let downloads = 0;
  for (const item of items) {
    if (item.packageLineId !== undefined) packageLines.add(item.packageLineId);
    else if (item.labCatalogItemId !== undefined) prints += item.quantity;
    else downloads += item.quantity;
  }
  return { packages: packageLines.size, prints, downloads };
}

export type CountTranslate = (key: string, options?: { count: number }) => string;

/** The non-zero counts in the interface language, joined by the separator. */
export function itemsSummaryText(summary: ItemsSummary, t: CountTranslate): string {
  const parts: Array<[string, number]> = [
    ["orders.package.count", summary.packages],
    ["orders.items.print", summary.prints],
    ["orders.items.digital", summary.downloads],
  ];
  return parts
    .filter(([, count]) => count > 0)
    .map(([key, count]) => t(key, { count }))
    .join(t("orders.items.separator"));
}
