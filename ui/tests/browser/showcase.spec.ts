import type { Page } from "@playwright/test";

import { expect, expectAccessible, test } from "./harness";

/** The page's one notification (other alerts of the showcase stand still). */
const toast = (page: Page) => page.locator(".MuiSnackbar-root").getByRole("alert");

for (const mode of ["light", "dark"] as const) {
  test.describe(`base components, ${mode}`, () => {
    test.beforeEach(async ({ page, appUrl }) => {
      await page.emulateMedia({ colorScheme: mode });
      await page.goto(`${appUrl}/showcase/?mode=${mode}`);
      await expect(page.getByRole("heading", { name: "Showcase" })).toBeVisible();
    });

    test("a pending dialog ignores Escape; focus returns to its opener", async ({ page }) => {
      const opener = page.getByRole("button", { name: "Open dialog" });
      await opener.focus();
      await page.keyboard.press("Enter");
      const dialog = page.getByRole("dialog", { name: "Edit engagement" });
      await expect(dialog).toBeVisible();
      await expectAccessible(page, `dialog ${mode}`);
      await dialog.getByRole("checkbox", { name: "Saving" }).focus();
      await page.keyboard.press("Space");
      await expect(dialog.getByRole("button", { name: "Cancel" })).toBeDisabled();
      await page.keyboard.press("Escape");
      await expect(dialog).toBeVisible();
      await page.keyboard.press("Space");
      await page.keyboard.press("Escape");
      await expect(dialog).toBeHidden();
      await expect(opener).toBeFocused();
    });

    test("a confirmation focuses Cancel, so Enter right away cancels", async ({ page }) => {
      await page.getByRole("button", { name: "Remove photos" }).focus();
      await page.keyboard.press("Enter");
      const dialog = page.getByRole("dialog", { name: "Remove 3 photos?" });
      await expect(dialog).toHaveAccessibleDescription("They move to the Trash.");
      await expect(dialog.getByRole("button", { name: "Cancel" })).toBeFocused();
      await expectAccessible(page, `confirmation ${mode}`);
      await page.keyboard.press("Enter");
      await expect(dialog).toBeHidden();
      await expect(page.getByTestId("outcome")).toHaveText("cancelled");
    });

    test("a toast replaces the one shown, restarts its timer and stays through a click elsewhere", async ({ page, appUrl }) => {
      // The page's clock stands still, so that a busy machine cannot run the
      // four seconds out between the steps.
      await page.clock.install();
      await page.goto(`${appUrl}/showcase/?mode=${mode}`);
      await page.clock.pauseAt(new Date(Date.now() + 60_000));
      await page.getByRole("button", { name: "Save" }).focus();
      await page.keyboard.press("Enter");
      await expect(toast(page)).toHaveText("Saved");
      await page.clock.runFor(3_000);
      await page.getByRole("button", { name: "Fail" }).focus();
      await page.keyboard.press("Enter");
      await expect(toast(page)).toHaveCount(1);
      await expect(toast(page)).toHaveText("Could not save");
      await page.getByRole("heading", { name: "Showcase" }).click();
      await page.clock.runFor(3_000);
      await expect(toast(page)).toBeVisible();
      await page.clock.runFor(1_500);
      // Closing runs a transition whose timer starts after the render; keep the clock moving.
      await expect
        .poll(async () => {
          await page.clock.runFor(200);
          return toast(page).count();
        })
        .toBe(0);
    });

    test("a toast passes the accessibility check", async ({ page }) => {
      await page.getByRole("button", { name: "Fail" }).click();
      await expect(toast(page)).toBeVisible();
      await expectAccessible(page, `toast ${mode}`);
    });
  });
}
