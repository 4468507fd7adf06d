// The pricing records as the interface accepts them from the service, and
// the bodies it sends back. Every amount is whole US cents.
import { dataEnvelope, dateTimeText } from "@lumenfold/api-client";
import { PACKAGE_TIERS, packagePriceRuleSchema } from "@lumenfold/workspace-ui";
import { z } from "zod";

import { PACKAGE_CONTENTS, PRINT_SIZES } from "./package-contents";

const cents = z.number().int().min(0);
const wholeNumber = z.number().int();
const nonEmpty = z.string().min(1);
const positiveWhole = z.number().int().positive();

export const MULTI_CHILD_MAX_PERCENT = 50;

/** A print's own price rule; "none" follows the default markup. */
export const printOverrideSchema = z.discriminatedUnion("kind", [
  z.object({ kind: z.literal("none") }),
  z.object({ kind: z.literal("markup_percent"), percent: z.number().min(0).max(10000) }),
  z.object({ kind: z.literal("fixed_price"), priceCents: cents }),
]);

export const labCatalogItemSchema = z.object({
  _v: z.number().default(1),
  id: nonEmpty,
  productRef: nonEmpty,
  selections: z.record(z.string(), z.string()),
  referenceConfiguredProductId: nonEmpty.optional(),
  category: z.literal("loose_print"),
  displayName: nonEmpty,
  widthInches: z.number().positive(),
  heightInches: z.number().positive(),
  baseCostCents: cents,
  minPixelsWidth: positiveWhole,
  minPixelsHeight: positiveWhole,
  expiresAt: dateTimeText.nullable(),
  active: z.boolean(),
  inactiveReason: z.enum(["expired", "removed", "unpriced"]).optional(),
  lastSyncedAt: dateTimeText,
});

export const labCatalogRowSchema = z.object({
  item: labCatalogItemSchema,
  override: printOverrideSchema,
  resolvedPriceCents: cents,
  minimumPriceCents: cents,
  expiresAt: dateTimeText.nullable(),
});

export const packageSlotSchema = z.object({
  id: nonEmpty,
  kind: z.literal("print"),
  sizeId: z.enum(PRINT_SIZES),
  labCatalogItemId: nonEmpty,
  widthInches: z.number().positive(),
  heightInches: z.number().positive(),
  minPixelsWidth: positiveWhole,
  minPixelsHeight: positiveWhole,
  alaCarteCents: cents,
});

export const packagePricingRowSchema = z
  .object({
    tier: z.enum(PACKAGE_TIERS),
    slots: z.array(packageSlotSchema),
    alaCarteCents: cents,
    priceCents: cents,
    printsPriceCents: cents,
    digitalSet: z.object({ productId: z.uuid(), alaCarteCents: cents, setShareCents: cents }).nullable(),
    rule: packagePriceRuleSchema,
    labCostCents: cents,
    minimumPriceCents: cents,
    economics: z.object({ percentOff: wholeNumber, profitCents: wholeNumber }),
    belowFloor: z.boolean(),
  })
  .refine((row) => (row.digitalSet !== null) === PACKAGE_CONTENTS[row.tier].digitalSet, {
    message: "digitalSet must match the tier",
    path: ["digitalSet"],
  })
  .refine((row) => row.printsPriceCents + (row.digitalSet?.setShareCents ?? 0) === row.priceCents, {
    message: "printsPriceCents plus the set share must equal priceCents",
    path: ["printsPriceCents"],
  });

export const labCatalogSchema = z.object({
  items: z.array(labCatalogRowSchema),
  defaultLabMarkupPercent: z.number(),
  packages: z.array(packagePricingRowSchema),
});

export const multiChildDiscountSchema = z
  .object({
    enabled: z.boolean(),
    secondChildPercentOff: z.number().int().min(0).max(MULTI_CHILD_MAX_PERCENT),
    additionalChildPercentOff: z.number().int().min(0).max(MULTI_CHILD_MAX_PERCENT),
  })
  .refine((discount) => !discount.enabled || discount.secondChildPercentOff >= 1, {
    message: "secondChildPercentOff must be at least 1 when enabled",
    path: ["secondChildPercentOff"],
  })
  .refine((discount) => discount.additionalChildPercentOff >= discount.secondChildPercentOff, {
    message: "additionalChildPercentOff must not be lower than secondChildPercentOff",
    path: ["additionalChildPercentOff"],
  });

export const HOUSE_PRODUCT_TYPES = ["digital_photo", "digital_download"] as const;

export const houseProductSchema = z
  .object({
    _v: z.number().default(1),
    id: z.uuid(),
    photographerId: z.uuid(),
    type: z.enum(HOUSE_PRODUCT_TYPES),
    label: nonEmpty,
    priceCents: cents,
    engagementId: z.uuid().optional(),
    createdAt: dateTimeText,
    updatedAt: dateTimeText,
    multiChildDiscount: multiChildDiscountSchema.optional(),
  })
  .refine((product) => product.multiChildDiscount === undefined || product.type === "digital_download", {
    message: "multiChildDiscount applies only to the digital_download product",
    path: ["multiChildDiscount"],
  });

export const labCatalogResponseSchema = dataEnvelope(labCatalogSchema);
export const labCatalogRowResponseSchema = dataEnvelope(labCatalogRowSchema);
export const productListResponseSchema = dataEnvelope(z.array(houseProductSchema));
export const productResponseSchema = dataEnvelope(houseProductSchema);

/** The body of a print's price change: its override and nothing else. */
export const labItemUpdateBodySchema = z.strictObject({ override: printOverrideSchema });

/** The body of a product change; the screen sends the price or the discount. */
export const productUpdateBodySchema = z.strictObject({
  label: nonEmpty.optional(),
  priceCents: cents.optional(),
  multiChildDiscount: multiChildDiscountSchema.optional(),
});

export type PrintOverride = z.output<typeof printOverrideSchema>;
export type LabCatalogItem = z.output<typeof labCatalogItemSchema>;
export type LabCatalogRow = z.output<typeof labCatalogRowSchema>;
export type PackagePricingRow = z.output<typeof packagePricingRowSchema>;
export type LabCatalog = z.output<typeof labCatalogSchema>;
export type MultiChildDiscount = z.output<typeof multiChildDiscountSchema>;
export type HouseProduct = z.output<typeof houseProductSchema>;
export type HouseProductType = (typeof HOUSE_PRODUCT_TYPES)[number];
export type LabItemUpdateBody = z.input<typeof labItemUpdateBodySchema>;
export type ProductUpdateBody = z.input<typeof productUpdateBodySchema>;
