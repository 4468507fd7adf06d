// The postal address fields as the onboarding, settings and school screens
// use them: the state list in name order, and each field's error held back
// until that field is left or the form is saved.
import type { Locator, Page } from "@playwright/test";

import { newProfileFixture, profileFixture } from "../standins/workspace-fixtures";
import { modelCoreAnswers } from "./fake-core";
import { expect, test } from "./harness";
import { signIn } from "./standin-session";

const REQUIRED = "This field is required.";

/** The 50 states and the District of Columbia as English sorts their names. */
const STATES_BY_NAME = [
  "Alabama", "Alaska", "Arizona", "Arkansas", "California", "Colorado", "Connecticut", "Delaware", "District of Columbia",
  "Florida", "Georgia", "Hawaii", "Idaho", "Illinois", "Indiana", "Iowa", "Kansas", "Kentucky", "Louisiana", "Maine",
  "Maryland", "Massachusetts", "Michigan", "Minnesota", "Mississippi", "Missouri", "Montana", "Nebraska", "Nevada",
  "New Hampshire", "New Jersey", "New Mexico", "New York", "North Carolina", "North Dakota", "Ohio", "Oklahoma", "Oregon",
  "Pennsylvania", "Rhode Island", "South Carolina", "South Dakota", "Tennessee", "Texas", "Utah", "Vermont", "Virginia",
  "Washington", "West Virginia", "Wisconsin", "Wyoming",
];

/** The state list's entries after its placeholder, as the open list shows them; closed again after. */
async function stateOptions(page: Page, state: Locator): Promise<string[]> {
  await state.click();
  const list = page.getByRole("listbox");
  await expect(list.getByRole("option")).toHaveCount(52);
  const names = (await list.getByRole("option").allTextContents()).slice(1);
  await page.keyboard.press("Escape");
  await expect(list).toBeHidden();
  return names;
}

/** The onboarding's business step, reached with the names entered. */
async function openBusinessStep(page: Page, appUrl: string) {
  await page.goto(new URL("/onboarding", appUrl).toString());
  await page.getByRole("textbox", { name: "First name" }).fill("Inés");
  await page.getByRole("textbox", { name: "Last name" }).fill("Moreau");
  await page.getByRole("button", { name: "Continue" }).click();
  await expect(page.getByRole("heading", { name: "Set up your Lumenfold account" })).toBeVisible();
}

test.describe("address entry", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("the state lists of the business and school addresses are ordered by name", async ({ page, appUrl, standin, installCore }) => {
    standin.state.profile = { ...newProfileFixture(), tosAcceptance: profileFixture().tosAcceptance };
    await installCore({ "shell:updater|check": { result: null }, ...modelCoreAnswers() });
    await openBusinessStep(page, appUrl);
    expect(await stateOptions(page, page.getByRole("combobox", { name: "State" }))).toEqual(STATES_BY_NAME);

    // Spanish and French show the same English names, which they sort alike.
    standin.state.profile = profileFixture();
    await page.addInitScript(() => localStorage.setItem("lumenfold-photographer-lang", "es"));
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await page.getByRole("button", { name: "Agregar Escuela" }).first().click();
    const dialog = page.getByRole("dialog");
    expect(await stateOptions(page, dialog.getByRole("combobox", { name: "Estado" }))).toEqual(STATES_BY_NAME);
  });

  test("settings: typing the street flags no other field; a field left empty is flagged", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    const business = page.getByRole("region", { name: "Business Information" });
    await business.getByRole("button", { name: "Edit Business Information" }).click();
    const street = business.getByRole("combobox", { name: "Street address" });
    await street.click();
    await page.keyboard.type("12 Elm");
    await expect(street).toHaveValue("12 Elm");
    await expect(business.getByText(REQUIRED)).toHaveCount(0);

    // Through the city and the state without a value: each one is flagged as it is left.
    await business.getByRole("textbox", { name: "City" }).click();
    await expect(business.getByText(REQUIRED)).toHaveCount(0);
    await page.keyboard.press("Tab");
    await expect(business.getByRole("textbox", { name: "City" })).toHaveAttribute("aria-invalid", "true");
    await expect(business.getByText(REQUIRED)).toHaveCount(1);
    await expect(business.getByRole("combobox", { name: "State" })).toBeFocused();
    await page.keyboard.press("Tab");
    await expect(business.getByText(REQUIRED)).toHaveCount(2);
    // The ZIP code is being typed, not yet left.
    await page.keyboard.type("627");
    await expect(business.getByText("Enter a valid ZIP code.")).toHaveCount(0);
    await business.getByRole("textbox", { name: "ZIP code" }).blur();
    await expect(business.getByRole("textbox", { name: "ZIP code" })).toHaveAttribute("aria-invalid", "true");
  });

  test("onboarding: a field left empty is flagged at once, the others when Continue is pressed", async ({ page, appUrl, standin, installCore }) => {
    standin.state.profile = { ...newProfileFixture(), tosAcceptance: profileFixture().tosAcceptance };
    await installCore({ "shell:updater|check": { result: null }, ...modelCoreAnswers() });
    await openBusinessStep(page, appUrl);
    const city = page.getByRole("textbox", { name: "City" });
    await page.getByRole("combobox", { name: "Street address" }).fill("12 Elm St");
    await expect(page.getByText(REQUIRED)).toHaveCount(0);
    await city.focus();
    await city.blur();
    await expect(city).toHaveAttribute("aria-invalid", "true");
    await expect(page.getByText(REQUIRED)).toHaveCount(1);

    await page.getByRole("button", { name: "Continue" }).click();
    // The legal name, who signs and their title, the city, the state and the ZIP code.
    await expect(page.getByText(REQUIRED)).toHaveCount(6);
    await expect(page.getByRole("textbox", { name: "ZIP code" })).toHaveAttribute("aria-invalid", "true");
  });
});
