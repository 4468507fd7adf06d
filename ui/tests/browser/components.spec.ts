import type { Page } from "@playwright/test";

import { expect, expectAccessible, test } from "./harness";

const rgb = (hex: string) => {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgb(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255})`;
};

const style = (page: Page, testId: string, property: string) =>
  page.getByTestId(testId).evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

async function open(page: Page, url: string, mode: "light" | "dark") {
  await page.emulateMedia({ colorScheme: mode });
  await page.goto(url);
  await expect(page.getByRole("heading", { name: "Showcase" })).toBeVisible();
}

for (const mode of ["light", "dark"] as const) {
  test.describe(`base components, ${mode}`, () => {
    test.beforeEach(async ({ page }) => {
      await page.setViewportSize({ width: 1280, height: 900 });
    });

    test("fields, frames and status views pass the accessibility check and take the theme's colours", async ({ page, appUrl }) => {
      await open(page, `${appUrl}/showcase/?mode=${mode}`, mode);
      await expectAccessible(page, `components ${mode}`);
      expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(mode === "light" ? rgb("#F5F1E4") : rgb("#312C23"));
      // A warning outline in the light theme is gold 900, not the palette's warning main.
      expect(await style(page, "warning-chip", "color")).toBe(mode === "light" ? rgb("#563600") : rgb("#D4A040"));
      // Icons are drawn through the rough-edge filter the root defines.
      await expect(page.locator("filter#ps-tessel")).toHaveCount(1);
      const filters = await page.locator("section[aria-label=Status] svg.MuiSvgIcon-root").evaluateAll((icons) => icons.map((i) => getComputedStyle(i).filter));
      expect(filters.slice(0, 3)).toEqual(Array(3).fill('url("#ps-tessel")'));
      expect(filters[3]).toBe("none");
    });

    test("an empty field's outline is dashed until focused; typed values are cleaned", async ({ page, appUrl }) => {
      await open(page, `${appUrl}/showcase/?mode=${mode}`, mode);
      const name = page.getByRole("textbox", { name: "Legal business name" });
      const outline = page.locator("#legal-name ~ fieldset");
      await expect(outline).toHaveCSS("border-top-style", "dashed");
      await name.focus();
      await expect(outline).toHaveCSS("border-top-style", "solid");
      await expect(outline).toHaveCSS("border-top-width", "2px");
      await page.keyboard.type("Maple Studio");
      await page.keyboard.press("Shift+Tab");
      await expect(outline).toHaveCSS("border-top-style", "solid");
      await expect(outline).toHaveCSS("border-top-width", "1px");
      await expect(page.getByRole("button", { name: "Info: It appears on every agreement." })).toBeFocused();
      await page.getByRole("textbox", { name: "Package price" }).fill("$1a2.3.45");
      await page.getByRole("textbox", { name: "Website" }).fill("HTTPS://https://studio.example");
      await expect(page.getByTestId("field-values")).toContainText('"price":"12.34"');
      await expect(page.getByTestId("field-values")).toContainText('"website":"studio.example"');
    });

    test("the drawer collapses by keyboard and opens over the content while hovered", async ({ page, appUrl }) => {
      await open(page, `${appUrl}/showcase/?mode=${mode}`, mode);
      const drawer = page.locator(".MuiDrawer-docked");
      const paper = drawer.locator(".MuiDrawer-paper");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await expect(nav.getByRole("link", { name: "Scheduling" })).toHaveClass(/Mui-selected/);
      const collapse = page.getByRole("button", { name: "Collapse sidebar" });
      await expect(collapse).toHaveAttribute("aria-expanded", "true");
      await collapse.focus();
      await page.keyboard.press("Enter");
      const expand = page.getByRole("button", { name: "Expand sidebar" });
      await expect(expand).toHaveAttribute("aria-expanded", "false");
      await expect.poll(() => drawer.evaluate((d) => d.getBoundingClientRect().width)).toBe(64);
      // Collapsed items keep their names for screen readers.
      await expect(nav.getByRole("link", { name: "Galleries" })).toBeVisible();
      await expectAccessible(page, `collapsed drawer ${mode}`);

      // Hovering opens the paper over the content; the layout keeps its width.
      await page.mouse.move(700, 700);
      await paper.hover();
      await expect.poll(() => paper.evaluate((p) => p.getBoundingClientRect().width)).toBe(240);
      expect(await drawer.evaluate((d) => d.getBoundingClientRect().width)).toBe(64);
      await expect(paper).toHaveCSS("z-index", "1201");
      // Choosing an item while so opened folds it back until the pointer leaves.
      await nav.getByRole("link", { name: "Earnings" }).click();
      await expect(page.getByTestId("location")).toHaveText("/earnings");
      await expect.poll(() => paper.evaluate((p) => p.getBoundingClientRect().width)).toBe(64);
      await page.mouse.move(700, 700);
      await paper.hover();
      await expect.poll(() => paper.evaluate((p) => p.getBoundingClientRect().width)).toBe(240);

      // Expanded again and folded by the pointer, it stays folded under the pointer.
      await page.getByRole("button", { name: "Expand sidebar" }).click();
      await expect.poll(() => drawer.evaluate((d) => d.getBoundingClientRect().width)).toBe(240);
      await page.getByRole("button", { name: "Collapse sidebar" }).click();
      await expect.poll(() => drawer.evaluate((d) => d.getBoundingClientRect().width)).toBe(64);
      expect(await paper.evaluate((p) => p.getBoundingClientRect().width)).toBe(64);
    });

    test("a render failure shows the reload screen", async ({ page, appUrl, consoleGuard }) => {
      consoleGuard.allow(/showcase render failure/);
      await open(page, `${appUrl}/showcase/?mode=${mode}`, mode);
      await page.getByRole("button", { name: "Break this part" }).click();
      const screen = page.getByRole("alert").filter({ hasText: "Something went wrong" });
      await expect(screen.getByRole("heading", { level: 1, name: "Something went wrong" })).toBeVisible();
      await expect(screen).toContainText("Reference ID: crash-1");
      await screen.getByRole("button", { name: "Reload" }).click();
      await expect(page.getByTestId("reloads")).toHaveText("Reloads: 1");
    });

    test("Markdown shows its marks and safe links only", async ({ page, appUrl }) => {
      await open(page, `${appUrl}/showcase/?mode=${mode}`, mode);
      const terms = page.getByRole("group", { name: "Terms" });
      await expect(terms.getByRole("heading", { level: 2, name: "1. Agreement" })).toBeVisible();
      await expect(terms.getByRole("heading", { name: "Terms of Service" })).toHaveCount(0);
      await expect(terms.locator("strong em")).toHaveText("all");
      await expect(terms.getByRole("link", { name: "our site" })).toHaveAttribute("rel", "noopener noreferrer");
      await expect(terms.getByRole("link", { name: "the guide" })).toHaveAttribute("href", "/dashboard/docs");
      await expect(terms.getByText("Not a link")).toBeVisible();
      await expect(terms.getByRole("link", { name: "Not a link" })).toHaveCount(0);
    });

    test("the full-screen loading view names itself", async ({ page, appUrl }) => {
      await page.emulateMedia({ colorScheme: mode, reducedMotion: "reduce" });
      await page.goto(`${appUrl}/showcase/?mode=${mode}&screen=loading`);
      await expect(page.getByRole("img", { name: "Loading..." })).toBeVisible();
      await expect(page.getByText("Opening your workspace")).toBeVisible();
      // Reduced motion: the dots stand still.
      await expect(page.locator(".loading-dots-dot").first()).toHaveCSS("animation-name", "none");
      await expectAccessible(page, `loading ${mode}`);
    });
  });

  test.describe(`narrow window, ${mode}`, () => {
    test.beforeEach(async ({ page }) => {
      await page.setViewportSize({ width: 600, height: 800 });
    });

    test("the drawer becomes a menu dialog that closes on a choice and returns the focus", async ({ page, appUrl }) => {
      await open(page, `${appUrl}/showcase/?mode=${mode}`, mode);
      // The rest of the page, the menu button included, is hidden from screen readers while the menu is open.
      const menu = page.locator('button[aria-haspopup="dialog"]');
      await expect(menu).toHaveAccessibleName("Open navigation menu, 2 galleries need attention");
      await expect(menu).toHaveAttribute("aria-haspopup", "dialog");
      await expect(menu).toHaveAttribute("aria-expanded", "false");
      await expect(page.locator("header.MuiAppBar-root")).toContainText("Lumenfold");
      await menu.focus();
      await page.keyboard.press("Enter");
      const dialog = page.getByRole("dialog", { name: "Navigation menu" });
      await expect(dialog).toBeVisible();
      await expect(menu).toHaveAttribute("aria-expanded", "true");
      await expectAccessible(page, `menu ${mode}`);
      await dialog.getByRole("link", { name: "Galleries" }).focus();
      await page.keyboard.press("Enter");
      await expect(dialog).toBeHidden();
      await expect(page.getByTestId("location")).toHaveText("/galleries");
      await expect(menu).toBeFocused();
      await menu.press("Enter");
      await dialog.getByRole("button", { name: "Close navigation menu" }).press("Enter");
      await expect(dialog).toBeHidden();
    });

    test("without narrow-mode labels the drawer stays permanent", async ({ page, appUrl }) => {
      await open(page, `${appUrl}/showcase/?mode=${mode}&mobileNav=off`, mode);
      await expect(page.getByRole("navigation", { name: "Workspace" })).toBeVisible();
      await expect(page.getByRole("button", { name: /Open navigation menu/ })).toHaveCount(0);
    });
  });
}
