// What the order drawer lists: items grouped by package, student short
// names, the ship-to address, tracking, the school-delivery shipping line,
// refunds and disputes in their order.
import { isWebAddress } from "../app-settings/external-link";
import { batchReference } from "./batch-reference";
import { isOrderRemoved, type Dispute, type Order, type OrderItem, type PackageTier } from "./order-record";
import type { Refund } from "./refund-record";

export type ItemGroup =
  | { kind: "single"; item: OrderItem }
  | { kind: "package"; packageLineId: string; tier: PackageTier; items: OrderItem[]; studentIds: string[]; totalCents: number };

/** What an item costs in the order: its unit price times its quantity. */
export function itemAmountCents(item: Pick<OrderItem, "unitPriceCents" | "quantity">): number {
  return item.unitPriceCents * item.quantity;
}

/**
 * Single items and package groups (the items sharing a package line), in the
 * order of each group's first item. A package item without a tier breaks the
 * order record's own rule, so it is refused rather than shown untiered.
 */
export function orderItemGroups(items: readonly OrderItem[]): ItemGroup[] {
  const groups: ItemGroup[] = [];
  const packages = new Map<string, Extract<ItemGroup, { kind: "package" }>>();
  for (const item of items) {
    const line = item.packageLineId;
    if (line === undefined) {
      groups.push({ kind: "single", item });
      continue;
    }
    if (item.packageTier === undefined) throw new Error(`Package line ${line} has no package tier`);
    let group = packages.get(line);
    if (group === undefined) {
      group = { kind: "package", packageLineId: line, tier: item.packageTier, items: [], studentIds: [], totalCents: 0 };
      packages.set(line, group);
      groups.push(group);
    }
    group.items.push(item);
    group.totalCents += itemAmountCents(item);
    if (!group.studentIds.includes(item.studentId)) group.studentIds.push(item.studentId);
  }
  return groups;
}

export interface Discounts {
  multiChildCents: number;
  goldPerkCents: number;
}

export function orderDiscounts(items: readonly OrderItem[]): Discounts {
  let multiChildCents = 0;
  let goldPerkCents = 0;
  for (const item of items) {
    multiChildCents += item.multiChildDiscountCents ?? 0;
    goldPerkCents += item.goldPerkDiscountCents ?? 0;
  }
  return { multiChildCents, goldPerkCents };
}

/** "Amara O.": the first name and the first letter of the trimmed last name; the first name alone without a last name. */
export function studentShortName(student: { firstName: string; lastName: string }): string {
  const initial = Array.from(student.lastName.trim())[0];
  return initial === undefined ? student.firstName : `${student.firstName} ${initial}.`;
}

/** The recipient and address lines of a live order, or null when there is nothing to show. */
export function shipToLines(order: Order): string[] | null {
  const address = order.shippingAddress;
  if (isOrderRemoved(order) || address === undefined) return null;
  const lines = order.recipientName === undefined ? [] : [order.recipientName];
  lines.push(address.line1);
  if (address.line2 !== undefined && address.line2 !== "") lines.push(address.line2);
  lines.push(`${address.city}, ${address.state} ${address.postalCode}`);
  return lines;
}

export interface TrackingLine {
  text: string;
  /** Only a web address (http or https) is ever opened; any other is shown as text. */
  url: string | null;
}

const joinParts = (...parts: Array<string | undefined>) => parts.filter((part) => part !== undefined && part !== "").join(" · ");

/** One line per shipment, or the order's own carrier and number; empty when it has not shipped. */
export function trackingLines(order: Pick<Order, "shipments" | "carrier" | "trackingNumber">): TrackingLine[] {
  const shipments = order.shipments ?? [];
  if (shipments.length > 0) {
    return shipments.map((shipment) => ({
      text: joinParts(shipment.carrier, shipment.trackingNumber),
      url: shipment.trackingUrl !== undefined && isWebAddress(shipment.trackingUrl) ? shipment.trackingUrl : null,
    }));
  }
  const own = joinParts(order.carrier, order.trackingNumber);
  return own === "" ? [] : [{ text: own, url: null }];
}

export interface SchoolDeliveryShipping {
  batchRef: string;
  /** What was recovered net of what was returned; 0 shows as not recorded. */
  netRecoveryCents: number;
  owedCents: number;
}

/** The school-delivery shipping line of an order in a batch, or null when there is nothing to say. */
export function schoolDeliveryShipping(order: Pick<Order, "deliveryBatch" | "deliveryShipping">): SchoolDeliveryShipping | null {
  const batch = order.deliveryBatch;
  const share = order.deliveryShipping ?? batch?.shipping;
  if (batch === undefined || share === undefined) return null;
  const netRecoveryCents = Math.max(0, share.recoveredCents - share.returnedCents);
  const owedCents = share.status === "owed" ? share.allocatedCents - share.recoveredCents : 0;
  if (netRecoveryCents === 0 && owedCents <= 0) return null;
  return { batchRef: batchReference(batch.batchId, ""), netRecoveryCents, owedCents };
}

/** The refunds in the order they were made. */
export function refundHistory(order: Pick<Order, "refunds">): Refund[] {
  return Object.values(order.refunds ?? {}).sort((a, b) => Date.parse(a.createdAt) - Date.parse(b.createdAt));
}

/** The disputes in the order they were opened. */
export function disputesByOpening(order: Pick<Order, "disputes">): Dispute[] {
  return Object.values(order.disputes ?? {}).sort((a, b) => Date.parse(a.openedAt) - Date.parse(b.openedAt));
}
