// The stand-in's lab catalogue, house products and the pricing fields of the
// profile. The catalogue's prices and floors follow from the stored rules with
// the interface's own formulas, so a saved rule shows in the next read. A test
// scripts the service's floor refusal (PRICE_BELOW_LAB_COST) for the next
// price write with `refuseNextPrice`.
import { PACKAGE_TIERS, type PackagePriceRule } from "@lumenfold/workspace-ui";
import type { Context, Hono } from "hono";
import { z } from "zod";

import { packageSlots, printSizeOf } from "../../apps/photographer/src/features/pricing/package-contents";
import {
  minimumRetailPrice,
  packageEconomics,
  packagePriceFromRule,
  priceFromMarkup,
} from "../../apps/photographer/src/features/pricing/pricing-money";
import {
  labItemUpdateBodySchema,
  productUpdateBodySchema,
  type HouseProduct,
  type LabCatalog,
  type LabCatalogRow,
  type PackagePricingRow,
} from "../../apps/photographer/src/features/pricing/pricing-record";
import { labItemsFixture, productsFixture, type StandinLabItem } from "./pricing-fixtures";
import type { WorkspaceState } from "./workspace-routes";

export interface PriceRefusal {
  minimumPriceCents: number;
  packageTier?: string;
}

export interface PricingState {
  labItems: StandinLabItem[];
  products: HouseProduct[];
  /** Answers the next price write (a print's override or the package rules) with the floor refusal. */
  refusal: PriceRefusal | null;
}

const states = new WeakMap<object, PricingState>();

/** The pricing part of a stand-in account, made on first use. */
export function pricingStateOf(owner: object): PricingState {
  let found = states.get(owner);
  if (found === undefined) {
    found = { labItems: labItemsFixture(), products: productsFixture(), refusal: null };
    states.set(owner, found);
  }
  return found;
}

export function refuseNextPrice(owner: object, refusal: PriceRefusal): void {
  pricingStateOf(owner).refusal = refusal;
}

// What the service accepts of the profile's pricing fields; other fields are
// the profile route's own.
const ruleBody = z.discriminatedUnion("kind", [
  z.strictObject({ kind: z.literal("discount_percent"), percent: z.number().int().min(0).max(90) }),
  z.strictObject({ kind: z.literal("fixed_price"), priceCents: z.number().int().positive() }),
]);
export const profilePricingBody = z.object({
  defaultLabMarkupPercent: z.number().min(0).max(1000).optional(),
  packagePricing: z.strictObject({ bronze: ruleBody, silver: ruleBody, gold: ruleBody }).optional(),
  goldPerkPercent: z.number().int().min(0).max(50).optional(),
});

interface PricingProfile {
  donationPercentStandard: number;
  defaultLabMarkupPercent: number;
  packagePricing: Record<(typeof PACKAGE_TIERS)[number], PackagePriceRule>;
}

function catalogRow(entry: StandinLabItem, profile: PricingProfile): LabCatalogRow {
  const { item, override } = entry;
  const resolved = priceFromMarkup(item.baseCostCents, override, profile.defaultLabMarkupPercent, profile.donationPercentStandard);
  return {
    item,
    override,
    resolvedPriceCents: resolved.ok ? resolved.priceCents : 0,
    minimumPriceCents: minimumRetailPrice(item.baseCostCents, profile.donationPercentStandard) ?? 0,
    expiresAt: item.expiresAt,
  };
}

function packageRow(tier: (typeof PACKAGE_TIERS)[number], rows: LabCatalogRow[], state: PricingState, profile: PricingProfile): PackagePricingRow {
  const lustre = rows.filter((row) => state.labItems.find((entry) => entry.item.id === row.item.id)?.lustre === true);
  const slots = packageSlots(tier).map((slot) => {
    const row = lustre.find((candidate) => printSizeOf(candidate.item.widthInches, candidate.item.heightInches) === slot.sizeId);
    if (row === undefined) throw new Error(`the stand-in's catalogue has no lustre ${slot.sizeId}`);
    return {
      id: slot.id,
      kind: "print" as const,
      sizeId: slot.sizeId,
      labCatalogItemId: row.item.id,
      widthInches: row.item.widthInches,
      heightInches: row.item.heightInches,
      minPixelsWidth: row.item.minPixelsWidth,
      minPixelsHeight: row.item.minPixelsHeight,
      alaCarteCents: row.resolvedPriceCents,
      labCostCents: row.item.baseCostCents,
    };
  });
  const bundle = state.products.find((product) => product.type === "digital_download" && product.engagementId === undefined);
  const setAlaCarte = tier === "gold" ? (bundle?.priceCents ?? 0) : 0;
  const alaCarteCents = slots.reduce((sum, slot) => sum + slot.alaCarteCents, 0) + setAlaCarte;
  const labCostCents = slots.reduce((sum, slot) => sum + slot.labCostCents, 0);
  const rule = profile.packagePricing[tier];
  const priceCents = packagePriceFromRule(alaCarteCents, rule);
  const setShareCents = alaCarteCents === 0 ? 0 : Math.round((priceCents * setAlaCarte) / alaCarteCents);
  const minimumPriceCents = minimumRetailPrice(labCostCents, profile.donationPercentStandard) ?? 0;
  return {
    tier,
    slots: slots.map(({ labCostCents: _cost, ...slot }) => slot),
    alaCarteCents,
    priceCents,
    printsPriceCents: priceCents - (tier === "gold" ? setShareCents : 0),
    digitalSet: tier === "gold" && bundle !== undefined ? { productId: bundle.id, alaCarteCents: setAlaCarte, setShareCents } : null,
    rule,
    labCostCents,
    minimumPriceCents,
    economics: packageEconomics(priceCents, alaCarteCents, labCostCents, profile.donationPercentStandard),
    belowFloor: priceCents < minimumPriceCents,
  };
}

function labCatalog(state: PricingState, profile: PricingProfile): LabCatalog {
  const items = state.labItems.map((entry) => catalogRow(entry, profile));
  return {
    items,
    defaultLabMarkupPercent: profile.defaultLabMarkupPercent,
    packages: PACKAGE_TIERS.map((tier) => packageRow(tier, items, state, profile)),
  };
}

type AnyContext = Context<{ Variables: { body: unknown } }>;

function invalid(c: AnyContext, error: z.ZodError) {
  const issues = error.issues.map((i) => ({ path: i.path.filter((p) => typeof p !== "symbol"), code: i.code, message: i.message }));
  return c.json({ error: { code: "VALIDATION_ERROR", message: "Request body is invalid", issues } }, 400);
}

/** Answers the scripted floor refusal once, when one is set. */
function refusal(c: AnyContext, state: PricingState) {
  const scripted = state.refusal;
  if (scripted === null) return null;
  state.refusal = null;
  return c.json({ error: { code: "PRICE_BELOW_LAB_COST", message: "Price is below the lab cost floor", details: scripted } }, 422);
}

/**
 * Registers the pricing paths. Register it before the workspace routes: it
 * checks the profile update's pricing fields before that route stores them.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerPricingRoutes(app: Hono<any>, owner: () => WorkspaceState): void {
  const state = () => pricingStateOf(owner());
  const profile = () => owner().profile as PricingProfile;

  app.use("/api/photographer/profile", async (c: AnyContext, next) => {
    if (c.req.method !== "PUT") return next();
    const parsed = profilePricingBody.safeParse(c.get("body"));
    if (!parsed.success) return invalid(c, parsed.error);
    if (parsed.data.packagePricing !== undefined) {
      const refused = refusal(c, state());
      if (refused !== null) return refused;
    }
    return next();
  });

  app.get("/api/lab-catalog", (c) => c.json({ data: labCatalog(state(), profile()) }));

  app.patch("/api/lab-catalog/:itemId", (c: AnyContext) => {
    const entry = state().labItems.find((candidate) => candidate.item.id === c.req.param("itemId"));
    if (entry === undefined) return c.json({ error: { code: "NOT_FOUND", message: "Lab catalog item not found" } }, 404);
    const parsed = labItemUpdateBodySchema.safeParse(c.get("body"));
    if (!parsed.success) return invalid(c, parsed.error);
    const refused = refusal(c, state());
    if (refused !== null) return refused;
    entry.override = parsed.data.override;
    return c.json({ data: catalogRow(entry, profile()) });
  });

  app.get("/api/products", (c) => c.json({ data: state().products }));

  app.patch("/api/products/:productId", (c: AnyContext) => {
    const products = state().products;
    const index = products.findIndex((product) => product.id === c.req.param("productId"));
    if (index === -1) return c.json({ error: { code: "NOT_FOUND", message: "Product not found" } }, 404);
    const parsed = productUpdateBodySchema.safeParse(c.get("body"));
    if (!parsed.success) return invalid(c, parsed.error);
    const product = products[index]!;
    if (parsed.data.multiChildDiscount !== undefined && product.type !== "digital_download") {
      return c.json({ error: { code: "VALIDATION_ERROR", message: "multiChildDiscount applies only to the digital_download product" } }, 400);
    }
    const updated = { ...product, ...parsed.data, updatedAt: new Date().toISOString() };
    products[index] = updated;
    return c.json({ data: updated });
  });
}
