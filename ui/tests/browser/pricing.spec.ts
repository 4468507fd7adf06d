import type { Page } from "@playwright/test";

import { BUNDLE_PRODUCT_ID, SINGLE_PHOTO_PRODUCT_ID } from "../standins/pricing-fixtures";
import { refuseNextPrice } from "../standins/pricing-routes";
import type { ServiceStandin } from "../standins/service";
import type { FakeCore, ScriptedAnswer } from "./fake-core";
import { expect, expectAccessible, startIn, test } from "./harness";
import { signIn } from "./standin-session";

type Install = (answers?: Record<string, ScriptedAnswer>) => Promise<FakeCore>;

const PROFILE_PATH = "/api/photographer/profile";
const profilePuts = (standin: ServiceStandin) => standin.requests.filter((r) => r.method === "PUT" && r.path === PROFILE_PATH).map((r) => r.body);
const patchesOf = (standin: ServiceStandin, path: string) => standin.requests.filter((r) => r.method === "PATCH" && r.path === path).map((r) => r.body);
const STORED_RULES = {
  bronze: { kind: "discount_percent", percent: 10 },
  silver: { kind: "discount_percent", percent: 15 },
  gold: { kind: "fixed_price", priceCents: 12900 },
};

async function openPricing(page: Page, appUrl: string, installCore: Install, { language = "en", theme = "light" } = {}) {
  await startIn(page, language, theme);
  await signIn(page);
  // No update on offer, so the update banner stays out of the way.
  await installCore({ "shell:updater|check": { result: null } });
  await page.goto(new URL("/dashboard/pricing", appUrl).toString());
}

/** Replaces a field's text by keyboard, as a photographer would. */
async function retype(page: Page, field: ReturnType<Page["getByRole"]>, text: string) {
  await field.focus();
  await page.keyboard.press("ControlOrMeta+a");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(text);
}

const printRow = (page: Page, name: string) => page.getByRole("table", { name: "WHCC prints" }).getByRole("row").filter({ hasText: name });
const packageRow = (page: Page, tier: string) => page.getByRole("table", { name: "Package prices" }).locator(`tr[data-tier=${tier}]`);

test("the default markup prices every print without its own rule", async ({ page, appUrl, installCore, standin }) => {
  await openPricing(page, appUrl, installCore);
  await expect(page.getByRole("alert").filter({ hasText: "2 prints need attention" })).toHaveText(/: 11×14 Lustre Print, Wallet Prints \(8\)$/);
  const panel = page.getByRole("region", { name: "Default markup" });
  const field = panel.getByRole("textbox", { name: "Default markup" });
  const save = panel.getByRole("button", { name: "Save" });
  await expect(field).toHaveValue("100");
  await expect(save).toBeDisabled();
  await expectAccessible(page, "pricing screen");

  await retype(page, field, "1000.5");
  await page.keyboard.press("Tab");
  await expect(save).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(panel.getByText("Enter a markup between 0 and 1000.")).toBeVisible();
  expect(profilePuts(standin)).toEqual([]);

  await retype(page, field, "50");
  await expect(panel.getByText("Enter a markup between 0 and 1000.")).toHaveCount(0);
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await expect(page.getByText("Default markup updated.")).toBeVisible();
  expect(profilePuts(standin)).toEqual([{ defaultLabMarkupPercent: 50 }]);
  await expect(save).toBeDisabled();
  // Lab cost $10.00 at donation 5 % and markup 50 %: retail $18.75, cost to sell $13.75, profit $5.00.
  await expect(printRow(page, "8×10 Lustre Print").getByRole("cell")).toHaveText(["$13.75", "$18.75", "$5.00", /Default \(50%\)/]);
  await expect(printRow(page, "8×10 Lustre Print").getByRole("combobox")).toHaveValue("none");
});

test("digital prices, the bundle hints and the multi-child discount", async ({ page, appUrl, installCore, standin }) => {
  await openPricing(page, appUrl, installCore);
  const panel = page.getByRole("region", { name: "Digital photos" });
  const single = panel.getByRole("textbox", { name: "Price per photo" });
  const bundle = panel.getByRole("textbox", { name: "Student bundle price" });
  await expect(panel.getByText("Parents save with the bundle when a student has more than 2 photos.")).toBeVisible();
  await expect(panel.getByRole("alert")).toHaveCount(0);

  // Exactly three single photos: the bundle saves nothing up to three.
  await retype(page, bundle, "48");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await expect(page.getByText("Digital photo pricing updated.")).toBeVisible();
  await expect(panel.getByText("Parents save with the bundle when a student has more than 3 photos.")).toBeVisible();
  await expect(panel.getByRole("alert")).toHaveText(/^The bundle costs at least 3 times the single photo price/);

  await retype(page, single, "abc.");
  await expect(single).toHaveValue(".");
  await panel.getByRole("button", { name: "Save price per photo" }).click();
  await expect(panel.getByText("Enter a valid price.")).toBeVisible();
  await retype(page, single, "0");
  await panel.getByRole("button", { name: "Save price per photo" }).click();
  await expect(panel.getByText(/Parents save with the bundle/)).toHaveCount(0);
  await expect(panel.getByRole("alert")).toHaveCount(0);
  expect(patchesOf(standin, `/api/products/${BUNDLE_PRODUCT_ID}`)).toEqual([{ priceCents: 4800 }]);
  expect(patchesOf(standin, `/api/products/${SINGLE_PHOTO_PRODUCT_ID}`)).toEqual([{ priceCents: 0 }]);

  // Multi-child: starts disabled at 20 and 20.
  const toggle = panel.getByRole("switch", { name: "Discount additional children's digital sets" });
  const second = panel.getByRole("textbox", { name: "2nd child (% off)" });
  const further = panel.getByRole("textbox", { name: "3rd child and beyond (% off)" });
  const saveDiscount = panel.getByRole("button", { name: "Save multi-child discount" });
  await expect(toggle).not.toBeChecked();
  await expect(second).toBeDisabled();
  await expect(second).toHaveValue("20");
  await toggle.focus();
  await page.keyboard.press("Space");
  await expect(second).toBeEnabled();
  await retype(page, second, "10");
  await retype(page, further, "5");
  await expect(panel.getByText("The 3rd-child discount can't be lower than the 2nd-child discount.")).toBeVisible();
  await expect(saveDiscount).toBeDisabled();
  await retype(page, second, "0");
  await expect(panel.getByText("Enter a whole number from 1 to 50.")).toBeVisible();
  // Switching off puts the stored values back.
  await toggle.focus();
  await page.keyboard.press("Space");
  await expect(second).toHaveValue("20");
  await expect(further).toHaveValue("20");
  await expect(saveDiscount).toBeDisabled();

  await page.keyboard.press("Space");
  await retype(page, second, "10");
  await retype(page, further, "25");
  await expect(panel.getByText("With your set at $48.00, a 2nd child's set costs $43.20 and each further child's $36.00. Families buying sets for 2 kids pay $48.00 + $43.20.")).toBeVisible();
  await page.keyboard.press("Tab");
  await expect(saveDiscount).toBeFocused();
  await page.keyboard.press("Enter");
  await expect(page.getByText("Multi-child discount updated.")).toBeVisible();
  expect(patchesOf(standin, `/api/products/${BUNDLE_PRODUCT_ID}`).at(-1)).toEqual({
    multiChildDiscount: { enabled: true, secondChildPercentOff: 10, additionalChildPercentOff: 25 },
  });
  await expect(saveDiscount).toBeDisabled();
  await expectAccessible(page, "digital photos");
});

test("package rules keep their minimum; another tier's refusal is named", async ({ page, appUrl, installCore, standin }) => {
  await openPricing(page, appUrl, installCore);
  const bronze = packageRow(page, "bronze");
  const discount = bronze.getByRole("textbox", { name: "Discount percent for Bronze" });
  await expect(bronze).toContainText("2× 5×7 · 2× 4×6 · (Lustre prints)");
  await expect(bronze.getByRole("cell").nth(2)).toHaveText("$42.08");
  await expect(bronze).toContainText("(10% off · $14.97 profit)");

  await retype(page, discount, "12.5");
  await expect(bronze.getByRole("cell").nth(2)).toHaveText("$42.08");
  await page.keyboard.press("Enter");
  await expect(bronze.getByRole("alert")).toHaveText("Enter a discount between 0 and 90.");
  await retype(page, discount, "90");
  await expect(bronze.getByRole("alert")).toHaveCount(0);
  await expect(bronze.getByRole("cell").nth(2)).toHaveText("$4.68");
  await expect(bronze.locator("[data-warning]")).toHaveText(/^Loss: \(90% off · -\$\d+\.\d\d profit\)$/);
  await page.keyboard.press("Enter");
  await expect(bronze.getByRole("alert")).toHaveText("Minimum $23.39");
  expect(profilePuts(standin)).toEqual([]);
  await page.keyboard.press("Escape");
  await expect(discount).toHaveValue("10");
  await expect(bronze.getByRole("alert")).toHaveCount(0);

  await retype(page, discount, "20");
  await page.keyboard.press("Enter");
  await expect(page.getByText("Package pricing updated.")).toBeVisible();
  expect(profilePuts(standin)).toEqual([{ packagePricing: { ...STORED_RULES, bronze: { kind: "discount_percent", percent: 20 } } }]);
  // Leaving after Enter sends nothing more.
  await page.keyboard.press("Tab");
  await expect(bronze.getByRole("cell").nth(2)).toHaveText("$37.41");

  // The other kind keeps the current price: Silver at $61.00 becomes a fixed $61.00.
  const silver = packageRow(page, "silver");
  const silverRule = silver.getByRole("combobox", { name: "Price rule for Silver" });
  await silverRule.selectOption("fixed_price");
  await expect(silver.getByRole("textbox", { name: "Fixed price for Silver" })).toHaveValue("61.00");
  await expect.poll(() => profilePuts(standin).length).toBe(2);
  expect(profilePuts(standin)[1]).toEqual({
    packagePricing: { ...STORED_RULES, bronze: { kind: "discount_percent", percent: 20 }, silver: { kind: "fixed_price", priceCents: 6100 } },
  });

  // The service refuses, naming Silver: the Bronze edit stays with the minimum named.
  refuseNextPrice(standin.state, { minimumPriceCents: 9100, packageTier: "silver" });
  await retype(page, discount, "25");
  await page.keyboard.press("Enter");
  await expect(bronze.getByRole("alert")).toHaveText("Silver is below its minimum of $91.00");
  await expect(discount).toHaveValue("25");
  refuseNextPrice(standin.state, { minimumPriceCents: 3600, packageTier: "bronze" });
  await page.keyboard.press("Enter");
  await expect(bronze.getByRole("alert")).toHaveText("Minimum $36.00");
  await expect(discount).toHaveValue("25");
  await expect(bronze.getByRole("cell").nth(2)).toHaveText("$35.07");
  await expectAccessible(page, "packages with a refusal");
});

test("the Gold perk warns where floors stop it, never at 0", async ({ page, appUrl, installCore, standin }) => {
  await openPricing(page, appUrl, installCore);
  const panel = page.getByRole("region", { name: "Packages" });
  const perk = panel.getByRole("textbox", { name: "Gold perk: % off other items" });
  const warning = panel.getByRole("status").filter({ hasText: /^At / });
  await expect(perk).toHaveValue("10");
  await expect(warning).toHaveCount(0);
  await retype(page, perk, "40");
  await expect(warning).toHaveText("At 40%, 8×10 would drop below their minimum price, so families get less off them.");
  await retype(page, perk, "0");
  await expect(warning).toHaveCount(0);
  // Unreadable text: the warning follows the stored 10 %, where nothing is clamped.
  await retype(page, perk, "51");
  await expect(warning).toHaveCount(0);
  await page.keyboard.press("Enter");
  await expect(panel.getByRole("alert")).toHaveText("Enter a whole number from 0 to 50.");
  await page.keyboard.press("Escape");
  await expect(perk).toHaveValue("10");
  await retype(page, perk, "50");
  await expect(warning).toHaveText("At 50%, 4×6, 5×7, & 8×10 would drop below their minimum price, so families get less off them.");
  await page.keyboard.press("Tab");
  await expect(page.getByText("Gold perk updated.")).toBeVisible();
  expect(profilePuts(standin)).toEqual([{ goldPerkPercent: 50 }]);
});

test("a print's rule: default, markup and fixed, the minimum before sending, and a failed save", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
  consoleGuard.allow(/status of 500|API mutation failed|Failed to update lab item pricing/);
  await openPricing(page, appUrl, installCore);
  const row = printRow(page, "8×10 Lustre Print");
  const rule = row.getByRole("combobox", { name: "Price rule for 8×10 Lustre Print" });
  const path = "/api/lab-catalog/whcc-8x10-lustre";
  await expect(rule).toHaveValue("none");
  await expect(row.getByRole("textbox")).toHaveCount(0);

  // Markup: starts from the default, and 0 % still sells at the minimum.
  await rule.selectOption("markup_percent");
  const markup = row.getByRole("textbox", { name: "Markup percent for 8×10 Lustre Print" });
  await expect(markup).toHaveValue("100");
  await expect(page.getByText("Product updated.")).toBeVisible();
  await retype(page, markup, "");
  await page.keyboard.press("Enter");
  await expect(row.getByRole("alert")).toHaveText("Enter a value");
  await page.keyboard.type("10000.5");
  await expect(row.getByRole("alert")).toHaveCount(0);
  await page.keyboard.press("Enter");
  await expect(row.getByRole("alert")).toHaveText("Enter a markup between 0 and 10000.");
  await retype(page, markup, "0");
  await page.keyboard.press("Enter");
  await expect.poll(() => patchesOf(standin, path)).toEqual([
    { override: { kind: "markup_percent", percent: 100 } },
    { override: { kind: "markup_percent", percent: 0 } },
  ]);
  await expect(row.getByRole("cell").nth(1)).toHaveText("$12.52");

  // Fixed: starts from the price in force; the select tells the markup it amounts to.
  await rule.selectOption("fixed_price");
  const fixed = row.getByRole("textbox", { name: "Fixed price for 8×10 Lustre Print" });
  await expect(fixed).toHaveValue("12.52");
  await expect.poll(() => patchesOf(standin, path).at(-1)).toEqual({ override: { kind: "fixed_price", priceCents: 1252 } });
  await retype(page, fixed, "18.75");
  await expect(rule.locator("option:checked")).toHaveText("Fixed $ (50% markup)");
  await expect(row.getByText("Fixed $ (50% markup)", { exact: true }).and(row.locator("p"))).not.toHaveAttribute("data-warning");
  await page.keyboard.press("Enter");
  await expect.poll(() => patchesOf(standin, path).at(-1)).toEqual({ override: { kind: "fixed_price", priceCents: 1875 } });

  await retype(page, fixed, "9.00");
  await expect(row.locator("p[data-warning]")).toHaveText("Fixed $ (-28% markup)");
  await page.keyboard.press("Enter");
  await expect(row.getByRole("alert")).toHaveText("Minimum $12.52");
  await page.keyboard.press("Escape");
  await expect(fixed).toHaveValue("18.75");
  await retype(page, fixed, "151");
  await expect(row.locator("p[data-warning]")).toHaveText("Fixed $ (1,108% markup)");
  expect(patchesOf(standin, path)).toHaveLength(4);

  // Any other failure puts the stored rule back.
  standin.fault("PATCH", path, { status: 500, times: 1 });
  await page.keyboard.press("Enter");
  await expect(page.getByText("Something went wrong. Try again.")).toBeVisible();
  await expect(fixed).toHaveValue("18.75");

  await rule.selectOption("none");
  await expect.poll(() => patchesOf(standin, path).at(-1)).toEqual({ override: { kind: "none" } });
  await expect(row.getByRole("textbox")).toHaveCount(0);
  await expect(row.getByRole("cell").nth(1)).toHaveText("$25.00");
});

test("the service's floor refusal keeps a print's edit and names the minimum", async ({ page, appUrl, installCore, standin }) => {
  await openPricing(page, appUrl, installCore);
  const row = printRow(page, "8×10 Metallic Print");
  const markup = row.getByRole("textbox", { name: "Markup percent for 8×10 Metallic Print" });
  await expect(markup).toHaveValue("50");
  refuseNextPrice(standin.state, { minimumPriceCents: 2000 });
  await retype(page, markup, "60");
  await page.keyboard.press("Enter");
  // The row's own floor is named, whatever the refusal's details say.
  await expect(row.getByRole("alert")).toHaveText("Minimum $12.52");
  await expect(markup).toHaveValue("60");
  await expect(row.getByRole("cell").nth(1)).toHaveText("$18.75");
  // Committing again sends it again; this time the service takes it.
  await page.keyboard.press("Enter");
  await expect(page.getByText("Product updated.")).toBeVisible();
  await expect(row.getByRole("alert")).toHaveCount(0);
  await expect(row.getByRole("cell").nth(1)).toHaveText("$20.00");
});

for (const { language, theme, names } of [
  {
    language: "es",
    theme: "dark",
    names: { table: "Precios de los paquetes", discount: "Porcentaje de descuento de Bronze", minimum: "Mínimo", saved: "Precios de los paquetes actualizados." },
  },
  {
    language: "fr",
    theme: "light",
    names: { table: "Prix des formules", discount: "Pourcentage de remise pour Bronze", minimum: "Minimum", saved: "Prix des formules mis à jour." },
  },
] as const) {
  test(`by keyboard in ${language}, ${theme}`, async ({ page, appUrl, installCore, standin }) => {
    test.setTimeout(60_000);
    await openPricing(page, appUrl, installCore, { language, theme });
    const bronze = page.getByRole("table", { name: names.table }).locator("tr[data-tier=bronze]");
    const discount = bronze.getByRole("textbox", { name: names.discount });
    await retype(page, discount, "90");
    await page.keyboard.press("Enter");
    const money = await page.evaluate((lang) => new Intl.NumberFormat(lang, { style: "currency", currency: "USD" }).format(23.39), language);
    await expect(bronze.getByRole("alert")).toHaveText(`${names.minimum} ${money}`);
    await expectAccessible(page, `pricing, ${language}, ${theme}`);
    await retype(page, discount, "20");
    await page.keyboard.press("Tab");
    await expect(page.getByText(names.saved)).toBeVisible();
    expect(profilePuts(standin)).toEqual([{ packagePricing: { ...STORED_RULES, bronze: { kind: "discount_percent", percent: 20 } } }]);
    // Tab from the field reaches its rule select.
    await expect(bronze.getByRole("combobox")).toBeFocused();
  });
}
