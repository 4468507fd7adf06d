// The pricing records the stand-in starts each account with: a few prints of
// the lab's catalogue (one expiring soon, one priced below its floor), and the
// two account-wide digital products beside one tied to an engagement.
import type { HouseProduct, LabCatalogItem, PrintOverride } from "../../apps/photographer/src/features/pricing/pricing-record";
import { ENGAGEMENT_ID, PHOTOGRAPHER_ID } from "./fixtures";

const at = "2026-09-14T08:30:00.000Z";
const DAY_MS = 86_400_000;

export const SINGLE_PHOTO_PRODUCT_ID = "d1a2b3c4-d5e6-4f70-8192-a3b4c5d6e7f8";
export const BUNDLE_PRODUCT_ID = "e2b3c4d5-e6f7-4081-9203-b4c5d6e7f809";
const EVENT_PHOTO_PRODUCT_ID = "f3c4d5e6-f708-4192-a314-c5d6e7f8091a";

/** A lab print with its stored override; `lustre` prints fill the packages. */
export interface StandinLabItem {
  item: LabCatalogItem;
  override: PrintOverride;
  lustre: boolean;
}

function labItem(
  id: string,
  displayName: string,
  [widthInches, heightInches]: [number, number],
  baseCostCents: number,
  { paper = "lustre", expiresAt = null, override = { kind: "none" } }: { paper?: string; expiresAt?: string | null; override?: PrintOverride } = {},
): StandinLabItem {
  return {
    item: {
      _v: 1,
      id,
      productRef: `whcc:${id}`,
      selections: { paper },
      category: "loose_print",
      displayName,
      widthInches,
      heightInches,
      baseCostCents,
      minPixelsWidth: widthInches * 300,
      minPixelsHeight: heightInches * 300,
      expiresAt,
      active: true,
      lastSyncedAt: at,
    },
    override,
    lustre: paper === "lustre",
  };
}

export function labItemsFixture(nowMs: number = Date.now()): StandinLabItem[] {
  return [
    labItem("whcc-4x6-lustre", "4×6 Lustre Print", [4, 6], 345),
    labItem("whcc-5x7-lustre", "5×7 Lustre Print", [5, 7], 590),
    labItem("whcc-8x10-lustre", "8×10 Lustre Print", [8, 10], 1000),
    labItem("whcc-8x10-metallic", "8×10 Metallic Print", [10, 8], 1000, { paper: "metallic", override: { kind: "markup_percent", percent: 50 } }),
    labItem("whcc-11x14-lustre", "11×14 Lustre Print", [11, 14], 1800, { expiresAt: new Date(nowMs + 10 * DAY_MS).toISOString() }),
    labItem("whcc-wallets", "Wallet Prints (8)", [2.5, 3.5], 300, { override: { kind: "fixed_price", priceCents: 300 } }),
  ];
}

export function productsFixture(): HouseProduct[] {
  const product = (id: string, type: HouseProduct["type"], label: string, priceCents: number, extra: Partial<HouseProduct> = {}): HouseProduct => ({
    _v: 1,
    id,
    photographerId: PHOTOGRAPHER_ID,
    type,
    label,
    priceCents,
    createdAt: at,
    updatedAt: at,
    ...extra,
  });
  return [
    product(SINGLE_PHOTO_PRODUCT_ID, "digital_photo", "Digital photo", 1600),
    product(BUNDLE_PRODUCT_ID, "digital_download", "Student bundle", 4400),
    product(EVENT_PHOTO_PRODUCT_ID, "digital_photo", "Digital photo (spring event)", 999, { engagementId: ENGAGEMENT_ID }),
  ];
}
