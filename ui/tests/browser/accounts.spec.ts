/// <reference types="node" />
// Signing in to the built interface through the stand-ins: the identity
// client's calls answered by the identity stand-in, the service's by the
// service stand-in. A new address signs up and lands on onboarding with an
// empty profile of its own; the seeded photographer's address lands on the
// finished workspace.
import type { Page } from "@playwright/test";

import { SEEDED_PHOTOGRAPHER_EMAIL } from "../standins/fixtures";
import { createIdentityStandin, type IdentityStandin } from "../standins/identity";
import { profileFixture } from "../standins/workspace-fixtures";
import { expect, test as base } from "./harness";

// The browser tests' build names no identity host, so its identity client
// calls the pool's regional endpoint; those calls go to the stand-in.
const POOL_ENDPOINT = /^https:\/\/cognito-idp\.[a-z0-9-]+\.amazonaws\.com\/$/;

const test = base.extend<{ identity: IdentityStandin }, { identityStandin: IdentityStandin }>({
  identityStandin: [async ({}, use) => use(createIdentityStandin()), { scope: "worker" }],
  identity: async ({ page, identityStandin }, use) => {
    identityStandin.reset();
    await page.route(POOL_ENDPOINT, async (route) => {
      const request = route.request();
      const answer = await identityStandin.fetch("http://127.0.0.1/", {
        method: request.method(),
        headers: request.headers(),
        body: request.postData() ?? undefined,
      });
      await route.fulfill({ status: answer.status, headers: Object.fromEntries(answer.headers), body: Buffer.from(await answer.arrayBuffer()) });
    });
    await use(identityStandin);
  },
});

/**
 * Opens the link the identity stand-in mailed to `email`: a `lumenfold://`
 * link, which the desktop hands to the page as the same path and query.
 */
async function openMailedLink(page: Page, appUrl: string, identity: IdentityStandin, email: string) {
  const mail = [...identity.mailed].reverse().find((m) => m.email === email);
  expect(mail?.link).toMatch(/^lumenfold:\/\/auth\/verify\?/);
  const link = new URL(mail!.link);
  await page.goto(new URL(`/auth/verify${link.search}`, appUrl).toString());
}

test("a new address signs up and lands on onboarding with an empty profile of its own", async ({ page, appUrl, standin, identity }) => {
  const email = "new.photographer@example.com";
  await page.goto(new URL("/signup", appUrl).toString());
  await page.getByRole("checkbox", { name: "Accept terms of service" }).check();
  await page.getByRole("textbox", { name: "Email address" }).fill(email);
  await page.getByRole("button", { name: "Create account with email" }).click();
  await expect(page.getByRole("heading", { name: "Check your email" })).toBeVisible();

  await openMailedLink(page, appUrl, identity, email);
  // The acceptance staged at sign-up is recorded on the new account, and the wizard starts.
  await expect(page.getByRole("heading", { name: "Welcome to Lumenfold" })).toBeVisible();
  expect(new URL(page.url()).pathname).toBe("/onboarding");
  await expect(page.getByRole("textbox", { name: "First name" })).toHaveValue("");
  await expect(page.getByRole("textbox", { name: "Last name" })).toHaveValue("");

  const accounts = [...standin.accounts.values()];
  expect(accounts.map((a) => [a.accountEmail, (a.profile as { tosAcceptance?: { acceptedAuthorityEmail: string } }).tosAcceptance?.acceptedAuthorityEmail])).toEqual([
    [email, email],
  ]);
  expect(standin.state.profile).toEqual(profileFixture());
});

test("the seeded photographer's address signs in to the finished workspace", async ({ page, appUrl, standin, identity }) => {
  await page.goto(new URL("/login", appUrl).toString());
  await page.getByRole("textbox", { name: "Email address" }).fill(SEEDED_PHOTOGRAPHER_EMAIL);
  await page.getByRole("button", { name: "Email me a sign-in link" }).click();
  await expect(page.getByRole("heading", { name: "Check your email" })).toBeVisible();

  await openMailedLink(page, appUrl, identity, SEEDED_PHOTOGRAPHER_EMAIL);
  await expect.poll(() => new URL(page.url()).pathname).toBe("/dashboard/scheduling");
  await expect(page.locator(".MuiDrawer-paper").getByRole("link", { name: "Schools" })).toBeVisible();
  await expect(page.getByText("Welcome to Lumenfold")).toHaveCount(0);
  expect(standin.accounts.size).toBe(0);
});
