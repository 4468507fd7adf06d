import { expect, test } from "./harness";

const LIGHT = "rgb(245, 241, 228)";
const DARK = "rgb(49, 44, 35)";
const background = (page: import("@playwright/test").Page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);

test("the application follows the system's colour scheme while set to system, without a reload", async ({ page, appUrl }) => {
  await page.emulateMedia({ colorScheme: "light" });
  await page.goto(appUrl);
  await expect(page.getByTestId("login-page")).toBeAttached();
  await expect.poll(() => background(page)).toBe(LIGHT);
  await page.emulateMedia({ colorScheme: "dark" });
  await expect.poll(() => background(page)).toBe(DARK);
});

test.describe("a stored appearance", () => {
  for (const [stored, scheme, expected] of [
    ["light", "dark", LIGHT],
    ["dark", "light", DARK],
    ["Dark", "light", LIGHT],
  ] as const) {
    test(`${stored} under a ${scheme} system`, async ({ page, appUrl }) => {
      await page.addInitScript((value) => localStorage.setItem("lumenfold-theme-mode", value), stored);
      await page.emulateMedia({ colorScheme: scheme });
      await page.goto(appUrl);
      await expect(page.getByTestId("login-page")).toBeAttached();
      await expect.poll(() => background(page)).toBe(expected);
    });
  }
});
