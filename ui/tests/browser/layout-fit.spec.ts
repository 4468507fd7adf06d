// The screens fit a 1280×800 window: nothing scrolls sideways, and the
// environment badge of a local build covers no button.
import type { Page } from "@playwright/test";

import { newProfileFixture, profileFixture } from "../standins/workspace-fixtures";
import { modelCoreAnswers, SETTINGS_ANSWERS } from "./fake-core";
import { expect, test } from "./harness";
import { signIn } from "./standin-session";

test.use({ viewport: { width: 1280, height: 800 } });

/**
 * Every box that would show a horizontal scrollbar: the document, and each
 * element that scrolls sideways (the main area, a dialog) wider inside than
 * it is.
 */
function sidewaysOverflow(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const found: string[] = [];
    const root = document.documentElement;
    if (root.scrollWidth > root.clientWidth) found.push(`document ${root.scrollWidth} > ${root.clientWidth}`);
    for (const element of Array.from(document.querySelectorAll<HTMLElement>("body *"))) {
      const { overflowX } = getComputedStyle(element);
      if ((overflowX === "auto" || overflowX === "scroll") && element.scrollWidth > element.clientWidth) {
        found.push(`${element.tagName.toLowerCase()}.${element.className} ${element.scrollWidth} > ${element.clientWidth}`);
      }
    }
    return found;
  });
}

async function expectNoSidewaysScroll(page: Page, where: string) {
  await expect.poll(() => sidewaysOverflow(page), { message: `sideways overflow on ${where}` }).toEqual([]);
}

test.describe("1280×800", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("the schools list, its add form and the school's edit form", async ({ page, appUrl, installCore }) => {
    await installCore({ "shell:updater|check": { result: null } });
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await expect(page.getByTestId("school-row")).toHaveCount(1);
    await expectNoSidewaysScroll(page, "the schools list");

    await page.getByRole("button", { name: "Add School" }).first().click();
    await expect(page.getByRole("dialog").getByRole("combobox", { name: "Street address" })).toBeVisible();
    await expectNoSidewaysScroll(page, "the add-school form");
    await page.keyboard.press("Escape");
    await expect(page.getByRole("dialog")).toBeHidden();

    await page.getByTestId("school-row").click();
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await expect(page.getByRole("combobox", { name: "Street address" })).toBeVisible();
    await expectNoSidewaysScroll(page, "the school's edit form");
  });

  test("the settings with the business address open", async ({ page, appUrl, installCore }) => {
    await installCore({ "shell:updater|check": { result: null }, ...SETTINGS_ANSWERS });
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    await expect(page.getByRole("region", { name: "Account" })).toBeVisible();
    await expectNoSidewaysScroll(page, "the settings");
    const business = page.getByRole("region", { name: "Business Information" });
    await business.getByRole("button", { name: "Edit Business Information" }).click();
    await expect(business.getByRole("combobox", { name: "Street address" })).toBeVisible();
    await expectNoSidewaysScroll(page, "the business form");
  });

  test("the onboarding's business step", async ({ page, appUrl, standin, installCore }) => {
    standin.state.profile = { ...newProfileFixture(), tosAcceptance: profileFixture().tosAcceptance };
    await installCore({ "shell:updater|check": { result: null }, ...modelCoreAnswers() });
    await page.goto(new URL("/onboarding", appUrl).toString());
    await page.getByRole("textbox", { name: "First name" }).fill("Inés");
    await page.getByRole("textbox", { name: "Last name" }).fill("Moreau");
    await expectNoSidewaysScroll(page, "the welcome step");
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByRole("combobox", { name: "Street address" })).toBeVisible();
    await expectNoSidewaysScroll(page, "the business step");
  });

  test("the environment badge covers no button of the settings, wherever the page is scrolled to", async ({ page, appUrl, installCore }) => {
    await installCore({ "shell:updater|check": { result: null }, ...SETTINGS_ANSWERS });
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    await expect(page.getByRole("region", { name: "Subprocessors" }).getByRole("button", { name: "Add a subprocessor" })).toBeVisible();
    await expect(page.getByTestId("environment-badge")).toHaveText("LOCAL");

    // Each button brought to the bottom edge of the view, then to the right
    // edge: the two places the badge's corner could meet it.
    const covered = await page.evaluate(() => {
      const badge = document.querySelector('[data-testid="environment-badge"]')!;
      const meets = (a: DOMRect, b: DOMRect) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      const found: string[] = [];
      const buttons = Array.from(document.querySelectorAll<HTMLElement>("button, [role='button'], a[href]"));
      for (const button of buttons) {
        if (button.getClientRects().length === 0) continue;
        for (const inline of ["nearest", "end"] as const) {
          button.scrollIntoView({ block: "end", inline, behavior: "instant" });
          if (meets(button.getBoundingClientRect(), badge.getBoundingClientRect())) {
            found.push(button.getAttribute("aria-label") ?? button.textContent ?? button.tagName);
          }
        }
      }
      return [...new Set(found)];
    });
    expect(covered).toEqual([]);
  });
});
