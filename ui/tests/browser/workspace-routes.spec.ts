import { newProfileFixture, profileFixture, REMOVED_ENGAGEMENT_ID } from "../standins/workspace-fixtures";
import { expect, expectAccessible, test } from "./harness";
import { signIn } from "./standin-session";

const pathAndSearch = (url: string) => {
  const parsed = new URL(url);
  return parsed.pathname + parsed.search;
};

test.describe("signed in", () => {
  // Asking for the stand-in gives each test its fresh state.
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  for (const [from, to] of [
    ["/", "/dashboard/scheduling"],
    ["/dashboard/engagements/abc/gallery?offset=3", "/dashboard/scheduling/abc/gallery?offset=3"],
    ["/dashboard/engagements/", "/dashboard/scheduling"],
    ["/dashboard/engagements", "/dashboard/scheduling"],
    ["/dashboard/picture-day-calendar", "/dashboard/scheduling/calendar"],
    ["/oauth/signed-out", "/login"],
  ] as const) {
    test(`${from} lands on ${to}`, async ({ page, appUrl }) => {
      await page.goto(new URL(from, appUrl).toString());
      await expect.poll(() => pathAndSearch(page.url())).toBe(to);
      // The redirect replaced the requested entry (the other one is the blank start page).
      expect(await page.evaluate(() => history.length)).toBe(2);
    });
  }

  test("the workspace frame shows the sidebar and keeps it collapsed across a reload", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    const nav = page.locator(".MuiDrawer-paper");
    await expect(nav.getByRole("link")).toHaveCount(8);
    await expect(nav.getByRole("link", { name: "Schools" })).toHaveClass(/Mui-selected/);
    await expect(page.locator("[data-screen=schools]")).toBeAttached();
    await expectAccessible(page, "workspace frame");

    await nav.getByRole("link", { name: "Orders" }).click();
    await expect.poll(() => pathAndSearch(page.url())).toBe("/dashboard/orders");
    await expect(page.locator("[data-screen=orders]")).toBeAttached();
    await expect(nav.getByRole("link", { name: "Orders" })).toHaveClass(/Mui-selected/);

    await page.getByRole("button", { name: "Collapse sidebar" }).click();
    expect(await page.evaluate(() => localStorage.getItem("lumenfold.sidebar.collapsed"))).toBe("1");
    await page.reload();
    await expect(page.getByRole("button", { name: "Expand sidebar" })).toBeVisible();
  });

  test("message templates need their flag: eight entries and not found without it, nine with it", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/message-templates", appUrl).toString());
    await expect(page.getByRole("heading", { name: "Page not found" })).toBeVisible();
    await expect(page.locator(".MuiDrawer-paper").getByRole("link")).toHaveCount(8);

    await page.goto(new URL("/dashboard/message-templates?flag-message-templates-view=true", appUrl).toString());
    await expect(page.locator("[data-screen=message-templates]")).toBeAttached();
    const nav = page.locator(".MuiDrawer-paper");
    await expect(nav.getByRole("link")).toHaveCount(9);
    await expect(nav.getByRole("link", { name: "Message Templates" })).toHaveClass(/Mui-selected/);
  });

  test("an unknown path shows the not-found page, whose button goes to scheduling", async ({ page, appUrl }) => {
    for (const path of ["/nowhere", "/dashboard/nowhere"]) {
      await page.goto(new URL(path, appUrl).toString());
      await expect(page.getByRole("heading", { name: "Page not found" })).toBeVisible();
      await expect(page.getByText("We couldn't find what you're looking for.")).toBeVisible();
    }
    await page.getByRole("button", { name: "Go to scheduling" }).click();
    await expect.poll(() => pathAndSearch(page.url())).toBe("/dashboard/scheduling");
  });

  test.describe("onboarding gate", () => {
    const olderTerms = () => {
      const profile = profileFixture();
      return { ...profile, tosAcceptance: { ...profile.tosAcceptance, version: "tos-2025-01" } };
    };
    for (const [name, profile] of [
      ["a new photographer with empty names", newProfileFixture],
      ["a photographer who accepted older terms", olderTerms],
      ["a photographer who never accepted terms", () => ({ ...profileFixture(), tosAcceptance: undefined })],
    ] as const) {
      test(`sends ${name} to onboarding from every dashboard path`, async ({ page, appUrl, standin }) => {
        standin.state.profile = profile();
        for (const path of ["/dashboard/orders", "/dashboard/scheduling/calendar", "/dashboard/profile"]) {
          await page.goto(new URL(path, appUrl).toString());
          await expect.poll(() => pathAndSearch(page.url())).toBe("/onboarding");
          await expect(page.locator("[data-screen=onboarding]")).toBeAttached();
        }
      });
    }

    test("sends the photographer to onboarding when the profile cannot be read", async ({ page, appUrl, standin, consoleGuard }) => {
      consoleGuard.allow(/API query failed/);
      standin.fault("GET", "/api/photographer/profile", { status: 500, envelope: { code: "INTERNAL_ERROR", message: "down" } });
      await page.goto(new URL("/dashboard/orders", appUrl).toString());
      await expect.poll(() => pathAndSearch(page.url())).toBe("/onboarding");
    });
  });

  test("an engagement removed elsewhere shows the notice and the way back", async ({ page, appUrl }) => {
    await page.goto(new URL(`/dashboard/scheduling/${REMOVED_ENGAGEMENT_ID}`, appUrl).toString());
    await expect(page.getByText("This engagement was removed, so it can no longer be changed.", { exact: false })).toBeVisible();
    await page.getByRole("link", { name: "Back to Scheduling" }).click();
    await expect.poll(() => pathAndSearch(page.url())).toBe("/dashboard/scheduling");
  });
});

test.describe("signed out", () => {
  for (const [from, next] of [
    ["/dashboard/orders?tab=open", "/dashboard/orders?tab=open"],
    ["/dashboard", "/dashboard"],
    ["/", "/dashboard/scheduling"],
    ["/onboarding", "/onboarding"],
  ] as const) {
    test(`${from} goes to sign-in with next ${next}`, async ({ page, appUrl }) => {
      await page.goto(new URL(from, appUrl).toString());
      await expect.poll(() => new URL(page.url()).pathname).toBe("/login");
      expect(new URL(page.url()).searchParams.get("next")).toBe(next);
      await expect(page.getByTestId("login-page")).toBeAttached();
    });
  }
});
