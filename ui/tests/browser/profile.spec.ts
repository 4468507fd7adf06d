import { profileFixture } from "../standins/workspace-fixtures";
import { expect, expectAccessible, test } from "./harness";
import { signIn } from "./standin-session";

const PROFILE_PATH = "/api/photographer/profile";

test.describe("profile sections", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  const puts = (standin: { requests: Array<{ method: string; path: string; body: unknown }> }) =>
    standin.requests.filter((r) => r.method === "PUT" && r.path === PROFILE_PATH).map((r) => r.body);

  test("the Account section sends only the changed name; Cancel leaves edit mode unsaved", async ({ page, appUrl, standin }) => {
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    const account = page.getByRole("region", { name: "Account" });
    await expect(account.getByText("Moreau")).toBeVisible();
    await expectAccessible(page, "profile sections");

    await account.getByRole("button", { name: "Edit Account" }).click();
    const first = account.getByRole("textbox", { name: "First name" });
    await expect(first).toBeFocused();
    await first.fill("Ana");
    await account.getByRole("button", { name: "Cancel" }).click();
    await expect(account.getByRole("button", { name: "Edit Account" })).toBeFocused();
    expect(puts(standin)).toEqual([]);

    await account.getByRole("button", { name: "Edit Account" }).click();
    await first.fill("  Ana ");
    await account.getByRole("button", { name: "Save" }).click();
    await expect(account.getByText("Ana", { exact: true })).toBeVisible();
    expect(puts(standin)).toEqual([{ firstName: "Ana" }]);

    await account.getByRole("button", { name: "Edit Account" }).click();
    await first.fill("");
    await expect(account.getByRole("button", { name: "Save" })).toBeDisabled();
  });

  test("Business Information clears the phone and stores a DBA equal to the legal name as the legal name", async ({ page, appUrl, standin }) => {
    standin.state.profile = { ...profileFixture(), phone: "2125550199" };
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    const business = page.getByRole("region", { name: "Business Information" });
    await expect(business.getByText("(212) 555-0199")).toBeVisible();

    await business.getByRole("button", { name: "Edit Business Information" }).click();
    await business.getByRole("textbox", { name: "Phone" }).fill("");
    await business.getByRole("textbox", { name: "Doing business as (DBA) (optional)" }).fill("Moreau Portraits LLC");
    await business.getByRole("button", { name: "Save" }).click();
    await expect(business.getByRole("button", { name: "Edit Business Information" })).toBeVisible();
    expect(puts(standin)).toEqual([{ businessName: "Moreau Portraits LLC", phone: null }]);
    await expect(business.getByText("(212) 555-0199")).toHaveCount(0);
    // The DBA, the signing authority, phone, website and address.
    await expect(business.getByText("Not provided")).toHaveCount(5);
    expect((standin.state.profile as Record<string, unknown>).phone).toBeUndefined();
  });

  test("a failed donation save shows the toast and returns to the stored option", async ({ page, appUrl, standin, consoleGuard }) => {
    consoleGuard.allow(/500/);
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    const group = page.getByRole("group", { name: "Standard Donation" });
    await expect(group.getByRole("button", { name: "5% (Recommended)" })).toHaveAttribute("aria-pressed", "true");
    standin.fault("PUT", PROFILE_PATH, { status: 500, envelope: { code: "INTERNAL_ERROR", message: "down" }, delayMs: 2_000 });
    await group.getByRole("button", { name: "10%" }).click();
    await expect(group.getByRole("button", { name: "10%" })).toHaveAttribute("aria-pressed", "true");
    await expect(page.getByText("Couldn't save your changes. Please try again.")).toBeVisible();
    await expect(group.getByRole("button", { name: "5% (Recommended)" })).toHaveAttribute("aria-pressed", "true");
  });

  test("a profile without a time zone saves the default once, and choosing one saves it", async ({ page, appUrl, standin }) => {
    const { homeTimezone: _zone, ...withoutZone } = profileFixture();
    standin.state.profile = withoutZone;
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    await expect.poll(() => puts(standin).length).toBe(1);
    const zone = await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone);
    expect(puts(standin)).toEqual([{ homeTimezone: zone }]);
    await page.waitForTimeout(300);
    expect(puts(standin)).toHaveLength(1);

    const select = page.getByRole("combobox", { name: "Timezone" });
    await select.selectOption("Europe/Paris");
    await expect.poll(() => puts(standin)).toEqual([{ homeTimezone: zone }, { homeTimezone: "Europe/Paris" }]);
  });

  test("a stored zone the web view does not list still shows and stays selected", async ({ page, appUrl, standin }) => {
    standin.state.profile = { ...profileFixture(), homeTimezone: "US/Eastern" };
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    await expect(page.getByRole("combobox", { name: "Timezone" })).toHaveValue("US/Eastern");
    expect(puts(standin)).toEqual([]);
  });
});

test("the sections read in French and pass the accessibility check in the dark appearance", async ({ page, appUrl, standin: _fresh }) => {
  await signIn(page);
  await page.addInitScript(() => {
    localStorage.setItem("lumenfold-photographer-lang", "fr");
    localStorage.setItem("lumenfold-theme-mode", "dark");
  });
  await page.goto(new URL("/dashboard/settings", appUrl).toString());
  await expect(page.getByRole("region", { name: "Informations sur l'entreprise" })).toBeVisible();
  await expect(page.getByRole("group", { name: "Don standard" }).getByRole("button", { name: "5 % (Recommandé)" })).toBeVisible();
  await expectAccessible(page, "profile sections, French, dark");

  // By keyboard: Edit opens the form on its first field.
  const business = page.getByRole("region", { name: "Informations sur l'entreprise" });
  await business.getByRole("button", { name: /^Modifier/ }).focus();
  await page.keyboard.press("Enter");
  await expect(business.getByRole("textbox", { name: "Raison sociale" })).toBeFocused();
  await expectAccessible(page, "business form, French, dark");
});

test.describe("account page", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("language, appearance and usage data are kept; the switch sends its PATCH", async ({ page, appUrl, standin }) => {
    await page.goto(new URL("/dashboard/profile", appUrl).toString());
    await expect(page.getByRole("heading", { name: "Account", level: 1 })).toBeVisible();
    await expectAccessible(page, "account page");

    await page.getByRole("group", { name: "Appearance" }).getByRole("button", { name: "Dark" }).click();
    expect(await page.evaluate(() => localStorage.getItem("lumenfold-theme-mode"))).toBe("dark");

    const usage = page.getByRole("switch", { name: "Share anonymous usage data" });
    await expect(usage).toBeChecked();
    await usage.click();
    await expect(usage).not.toBeChecked();
    await expect
      .poll(() => standin.requests.filter((r) => r.method === "PATCH" && r.path === "/api/me/preferences").map((r) => r.body))
      .toEqual([{ shareImprovementLogs: false }]);

    await page.getByRole("combobox", { name: "Language" }).selectOption("es");
    await expect(page.getByRole("heading", { name: "Idioma" })).toBeVisible();
    await page.reload();
    await expect(page.getByRole("heading", { name: "Idioma" })).toBeVisible();
    await expect(page.getByRole("combobox", { name: "Idioma" })).toHaveValue("es");
    await expect(page.getByRole("group", { name: "Apariencia" }).getByRole("button", { name: "Oscuro" })).toHaveAttribute("aria-pressed", "true");
  });

  test("Log Out signs out and replaces the entry with the sign-in page", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/profile", appUrl).toString());
    await page.getByRole("button", { name: "Log Out" }).click();
    await expect.poll(() => new URL(page.url()).pathname).toBe("/login");
  });
});
