import type { Page } from "@playwright/test";

import { expect, expectAccessible, test } from "./harness";

const toast = (page: Page) => page.locator(".MuiSnackbar-root").getByRole("alert");

/** Tabs until `target` holds the focus (at most `limit` presses). */
async function tabTo(page: Page, target: ReturnType<Page["locator"]>, limit = 60): Promise<void> {
  for (let i = 0; i < limit; i += 1) {
    if (await target.evaluate((el) => el === document.activeElement)) return;
    await page.keyboard.press("Tab");
  }
  await expect(target).toBeFocused();
}

for (const mode of ["light", "dark"] as const) {
  test.describe(`shared widgets, ${mode}`, () => {
    test.beforeEach(async ({ page, appUrl }) => {
      await page.emulateMedia({ colorScheme: mode });
      await page.goto(`${appUrl}/showcase/?mode=${mode}&screen=widgets`);
      await expect(page.getByRole("heading", { name: "Widgets", level: 1 })).toBeVisible();
    });

    test("the widgets page passes the accessibility check", async ({ page }) => {
      await expectAccessible(page, `widgets ${mode}`);
    });

    test("an address is chosen from suggestions and committed on leaving, by keyboard", async ({ page }) => {
      const street = page.getByRole("combobox", { name: "Street address" });
      await tabTo(page, street);
      await page.keyboard.type("500 Oak");
      await expect(page.getByRole("option", { name: /Austin/ })).toBeVisible();
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await expect(page.getByRole("textbox", { name: "City" })).toHaveValue("Austin");
      await expect(page.getByRole("textbox", { name: "Apartment, suite" })).toHaveValue("Suite 2");
      await expect(page.getByRole("textbox", { name: "ZIP code" })).toHaveValue("73301");
      await page.keyboard.press("Tab");
      await expect(page.getByTestId("address-commit")).toHaveText(
        JSON.stringify({ street1: "500 Oak Ave", street2: "Suite 2", city: "Austin", state: "TX", postalCode: "73301" }),
      );
      await page.getByRole("textbox", { name: "ZIP code" }).fill("7330");
      await page.getByRole("switch", { name: "Show address errors" }).check();
      await expect(page.getByText("Enter a 5-digit ZIP code")).toBeVisible();
    });

    test("three failed lookups make suggestions unavailable and offer manual entry", async ({ page }) => {
      const street = page.getByRole("combobox", { name: "Street address" });
      for (const text of ["fail one", "fail two"]) {
        await street.fill(text);
        await expect(page.locator("#billing-street1-helper-text")).toHaveText(/unavailable/);
      }
      await street.fill("fail three");
      // From the third distinct failure the alert speaks instead of the helper text.
      await expect(page.getByRole("alert").filter({ hasText: "Address suggestions are unavailable" })).toBeVisible();
      await expect(page.locator("#billing-street1-helper-text")).toHaveCount(0);
      const school = page.getByRole("combobox", { name: "School" });
      await school.fill("Nowhere High");
      await expect(page.getByText("No schools found").first()).toBeVisible();
      await page.getByRole("button", { name: "Enter details manually" }).press("Enter");
      await expect(page.getByTestId("place-chosen")).toHaveText(" (manual)");
    });

    test("a typed signature becomes a cropped PNG; a drawing enables clearing", async ({ page }) => {
      await page.getByRole("textbox", { name: "Full name" }).fill("Ada Lovelace");
      await expect(page.getByRole("img", { name: "Signature preview" })).toContainText("Ada Lovelace");
      await page.getByRole("button", { name: "Adopt signature" }).press("Enter");
      const result = page.getByTestId("signature-result");
      await expect(result).toHaveText(/^data:image\/png;base64 \d+x\d+$/);
      const [width, height] = (await result.textContent())!.split(" ")[1]!.split("x").map(Number);
      expect(width).toBeLessThan(560);
      expect(height).toBeLessThan(160);

      await page.getByRole("button", { name: "Draw" }).press("Enter");
      const canvas = page.getByRole("img", { name: "Signature drawing area" });
      await expect(canvas).toBeVisible();
      const clear = page.getByRole("button", { name: "Clear drawing" });
      await expect(clear).toBeDisabled();
      await page.getByRole("button", { name: "Adopt signature" }).click();
      await expect(result).toHaveText("no signature");
      const box = (await canvas.boundingBox())!;
      await page.mouse.move(box.x + 40, box.y + 80);
      await page.mouse.down();
      await page.mouse.move(box.x + 120, box.y + 50, { steps: 8 });
      await page.mouse.move(box.x + 200, box.y + 100, { steps: 8 });
      await page.mouse.up();
      await expect(page.getByTestId("signature-inked")).toHaveText("inked");
      await page.getByRole("button", { name: "Adopt signature" }).click();
      await expect(result).toHaveText(/^data:image\/png;base64 \d+x\d+$/);
      await clear.press("Enter");
      await expect(page.getByTestId("signature-inked")).toHaveText("blank");
    });

    test("the roster searches, filters, pages and opens row actions by keyboard", async ({ page }) => {
      const roster = page.getByRole("region", { name: "Roster" });
      await expect(page.getByText("1-10 of 14")).toBeVisible();
      // Natural order: grade 1 before 2 before 10 before K.
      await expect(roster.getByRole("row").nth(1).getByRole("cell").nth(1)).toHaveText("1");
      await page.getByRole("button", { name: "Next page" }).press("Enter");
      await expect(page.getByText("11-14 of 14")).toBeVisible();
      await page.getByRole("button", { name: "Shrink roster" }).press("Enter");
      await expect(page.getByText("1-3 of 3")).toBeVisible();
      await page.getByRole("button", { name: "Not registered" }).press("Enter");
      await expect(page.getByText("No students match your search.")).toBeVisible();
      await page.getByRole("button", { name: "All", exact: true }).press("Enter");
      await page.getByRole("searchbox", { name: "Search students" }).fill("s-100");
      await expect(roster.getByRole("row")).toHaveCount(2);
      await page.getByRole("button", { name: "Student actions: Ava LastnameA" }).press("Enter");
      const menu = page.getByRole("menu");
      await expect(menu.getByRole("menuitem", { name: "Edit student" })).toBeFocused();
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await expect(menu).toBeHidden();
      await expect(page.getByTestId("roster-last")).toHaveText("dsr st-0");
    });

    test("the enrollment link points at the local parent site and copies with a toast", async ({ page, context }) => {
      await context.grantPermissions(["clipboard-read", "clipboard-write"]);
      await expect(page.getByTestId("enrollment-link")).toHaveText("http://localhost:3110/parent/enroll/8f2c9a4e-1b7d-4c3a-9e5f-2d6b8a1c0e47");
      await page.getByRole("button", { name: "Copy link" }).press("Enter");
      await expect(toast(page)).toHaveText("Enrollment link copied");
      expect(await page.evaluate(() => navigator.clipboard.readText())).toContain("/parent/enroll/8f2c9a4e");
    });

    test("picture days run in time order; an inactive agreement without a signed document has no actions", async ({ page }) => {
      const tiles = page.getByTestId("picture-days-grid").first().getByRole("img");
      await expect(tiles).toHaveCount(3);
      await expect(tiles.nth(0)).toHaveAttribute("aria-label", /^Picture day, September 15, 2026, 8:30\sAM/);
      await expect(tiles.nth(1)).toHaveAttribute("aria-label", /^Picture day, September 15, 2026, 9:00\sAM/);
      await expect(tiles.nth(2)).toHaveAttribute("aria-label", /^Make-up, October 1, 2026, 10:00\sPM to Oct 2 10:00\sAM/);
      await expect(page.getByTestId("engagement-overview-timeline").locator(".MuiStepLabel-label.Mui-active")).toContainText("Enrollment open");
      await expect(page.getByText("Office@school.example".toLowerCase())).toBeVisible();
      await expect(page.getByRole("button", { name: "View old DPA" })).toBeVisible();
      await expect(page.getByTestId("unsigned-inactive").getByRole("button")).toHaveCount(0);
    });

    test("the calendar shows its skeleton, then loads", async ({ page }) => {
      await page.route("**/calendar-impl*.js", async (route) => {
        await new Promise((done) => setTimeout(done, 300));
        await route.continue();
      });
      await page.getByRole("button", { name: "Show calendar" }).press("Enter");
      const skeleton = page.getByRole("progressbar", { name: "Loading the schedule" });
      await expect(skeleton).toBeVisible();
      expect((await skeleton.boundingBox())!.height).toBe(320);
      await expect(page.getByTestId("calendar-impl")).toBeAttached();
      await expect(skeleton).toBeHidden();
    });

    test("the photo viewer runs by keyboard: arrows, shortcuts, rail, menus and Escape", async ({ page }) => {
      const opener = page.getByRole("button", { name: "Open viewer" });
      await opener.press("Enter");
      const viewer = page.getByRole("dialog", { name: "Photo viewer" });
      await expect(viewer).toBeVisible();
      await expectAccessible(page, `viewer ${mode}`);
      const footer = viewer.getByTestId("lightbox-footer");
      await expect(footer).toContainText("1 / 5");
      await page.keyboard.press("ArrowRight");
      await expect(footer).toContainText("2 / 5");
      await page.keyboard.press("K");
      await expect(page.getByTestId("viewer-log")).toHaveText("keep IMG_0102");
      // The rail: down twice from the active photo, then Enter shows it.
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await expect(viewer.getByRole("button", { name: "IMG_0104" })).toHaveAttribute("tabindex", "0");
      await page.keyboard.press("Enter");
      await expect(footer).toContainText("4 / 5");
      // A shortcut typed while a menu in the viewer has the focus does nothing; Escape closes the menu only.
      await viewer.getByRole("button", { name: "Move to" }).press("Enter");
      const menu = page.getByRole("menu");
      await expect(menu.getByRole("menuitem").first()).toBeFocused();
      await page.keyboard.press("x");
      await expect(page.getByTestId("viewer-log")).toHaveText("keep IMG_0102");
      await page.keyboard.press("Escape");
      await expect(menu).toBeHidden();
      await expect(viewer).toBeVisible();
      await page.keyboard.press("x");
      await expect(page.getByTestId("viewer-log")).toHaveText("keep IMG_0102,reject IMG_0104");
      await page.keyboard.press("Escape");
      await expect(viewer).toBeHidden();
      await expect(opener).toBeFocused();
    });

    test("the photo viewer swipes with one finger, not with a short or steep move", async ({ page, browser, appUrl }) => {
      const touchContext = await browser.newContext({ hasTouch: true, colorScheme: mode });
      const touchPage = await touchContext.newPage();
      await touchPage.goto(`${appUrl}/showcase/?mode=${mode}&screen=widgets`);
      await touchPage.getByRole("button", { name: "Open viewer" }).click();
      const stage = touchPage.getByRole("img", { name: /^IMG_01/ });
      const swipe = (dx: number, dy: number) =>
        stage.evaluate(
          (el, [x, y]) => {
            const at = (cx: number, cy: number) => new Touch({ identifier: 1, target: el, clientX: cx, clientY: cy });
            const start = at(300, 300);
            el.dispatchEvent(new TouchEvent("touchstart", { bubbles: true, touches: [start], changedTouches: [start] }));
            const end = at(300 + x!, 300 + y!);
            el.dispatchEvent(new TouchEvent("touchend", { bubbles: true, touches: [], changedTouches: [end] }));
          },
          [dx, dy],
        );
      const footer = touchPage.getByTestId("lightbox-footer");
      await swipe(-49, 0);
      await swipe(-60, 80);
      await expect(footer).toContainText("1 / 5");
      await swipe(-60, 10);
      await expect(footer).toContainText("2 / 5");
      await swipe(70, 0);
      await expect(footer).toContainText("1 / 5");
      await touchContext.close();
      void page;
    });
  });
}
