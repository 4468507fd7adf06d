import type { Page } from "@playwright/test";

import { CONNECT_STATES, PROVIDER_LINKS, type ConnectState } from "../standins/earnings-fixtures";
import { earningsStateOf } from "../standins/earnings-routes";
import type { ServiceStandin } from "../standins/service";
import { SETTINGS_ANSWERS, type FakeCore, type ScriptedAnswer } from "./fake-core";
import { expect, expectAccessible, startIn, test } from "./harness";
import { signIn } from "./standin-session";

const STATUS_PATH = "/api/connect/status";
const ONBOARDING_PATH = "/api/connect/onboarding-link";
const LOGIN_PATH = "/api/connect/login-link";

type Install = (answers?: Record<string, ScriptedAnswer>) => Promise<FakeCore>;

function setAccount(standin: ServiceStandin, state: ConnectState) {
  earningsStateOf(standin.state).connect = CONNECT_STATES[state];
}

async function openPayouts(page: Page, appUrl: string, installCore: Install, path = "/dashboard/settings#payouts") {
  await signIn(page);
  const core = await installCore({ "shell:updater|check": { result: null }, "shell:opener|open_url": { result: null }, ...SETTINGS_ANSWERS });
  await page.goto(new URL(path, appUrl).toString());
  return core;
}

const section = (page: Page) => page.locator("#payouts");
const opened = async (core: FakeCore) => (await core.calls("shell:opener|open_url")).map((call) => call.args);
const statusReads = (standin: ServiceStandin) => standin.requests.filter((r) => r.method === "GET" && r.path === STATUS_PATH).length;

test.describe("the payouts section in its four states", () => {
  for (const { state, chip, buttons, absent, note } of [
    { state: "notConnected", chip: "Not connected", buttons: ["Set up payments with Stripe"], absent: ["Refresh status", "Manage on Stripe"], note: true },
    { state: "onboardingIncomplete", chip: "Onboarding incomplete", buttons: ["Continue onboarding", "Refresh status"], absent: ["Manage on Stripe"], note: true },
    { state: "verificationPending", chip: "Verification in progress", buttons: ["Refresh status"], absent: ["Continue onboarding", "Manage on Stripe"], note: false },
    { state: "active", chip: "Active", buttons: ["Manage on Stripe"], absent: ["Refresh status", "Continue onboarding", "Set up payments with Stripe"], note: false },
  ] as const) {
    test(`${state}: "${chip}"`, async ({ page, appUrl, installCore, standin }) => {
      setAccount(standin, state);
      await openPayouts(page, appUrl, installCore);
      const payouts = section(page);
      await expect(payouts.getByRole("heading", { name: "Payouts" })).toBeVisible();
      await expect(payouts.getByTestId("payouts-status")).toHaveText(chip);
      for (const name of buttons) await expect(payouts.getByRole("button", { name })).toBeVisible();
      for (const name of absent) await expect(payouts.getByRole("button", { name })).toHaveCount(0);
      const existing = payouts.getByRole("note");
      if (note) {
        await expect(existing).toContainText("Already use Stripe?");
        await expect(existing.getByRole("link", { name: "Read the payments FAQ" })).toHaveAttribute("href", "/dashboard/docs/help/faq");
      } else {
        await expect(existing).toHaveCount(0);
      }
      if (state === "verificationPending") {
        await expect(payouts.getByText("Stripe is reviewing your details.", { exact: false })).toBeVisible();
      }
      await expectAccessible(page, `payouts ${state}`);
    });
  }

  test("a status without its onboarding word is read from the flags, in the dark theme", async ({ page, appUrl, installCore, standin }) => {
    earningsStateOf(standin.state).connect = { accountId: "acct_1", chargesEnabled: true, payoutsEnabled: false, detailsSubmitted: true } as never;
    await page.addInitScript(() => localStorage.setItem("lumenfold-theme-mode", "dark"));
    await openPayouts(page, appUrl, installCore);
    await expect(section(page).getByTestId("payouts-status")).toHaveText("Active");
    await expectAccessible(page, "payouts dark");
  });
});

test.describe("provider links", () => {
  test("onboarding by keyboard opens the service's link; a failure shows its retry", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
    consoleGuard.allow(/API mutation failed/);
    setAccount(standin, "notConnected");
    const core = await openPayouts(page, appUrl, installCore);
    const start = section(page).getByRole("button", { name: "Set up payments with Stripe" });
    await start.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => opened(core)).toEqual([{ url: PROVIDER_LINKS.onboarding }]);
    expect(standin.requests.filter((r) => r.path === ONBOARDING_PATH).map((r) => [r.method, r.body])).toEqual([["POST", {}]]);

    standin.fault("POST", ONBOARDING_PATH, { status: 500, times: 1 });
    await start.click();
    const error = section(page).getByRole("alert").filter({ hasText: "Couldn't start onboarding." });
    await expect(error).toBeVisible();
    // The retry stays shown, disabled, while it runs.
    standin.fault("POST", ONBOARDING_PATH, { delayMs: 500, times: 1 });
    await error.getByRole("button", { name: "Retry" }).click();
    await expect(error.getByRole("button", { name: "Retry" })).toBeDisabled();
    await expect(error).toHaveCount(0);
    expect(await opened(core)).toHaveLength(2);
  });

  test("an onboarding address that is not https shows the error and opens nothing", async ({ page, appUrl, installCore, standin }) => {
    setAccount(standin, "onboardingIncomplete");
    earningsStateOf(standin.state).onboardingUrl = PROVIDER_LINKS.insecure;
    const core = await openPayouts(page, appUrl, installCore);
    await section(page).getByRole("button", { name: "Continue onboarding" }).click();
    await expect(section(page).getByRole("alert").filter({ hasText: "Couldn't start onboarding." })).toBeVisible();
    expect(await opened(core)).toEqual([]);
  });

  test("managing the account reads \"Opening dashboard…\" while the link comes; a failure offers a retry", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
    consoleGuard.allow(/API mutation failed/);
    setAccount(standin, "active");
    const core = await openPayouts(page, appUrl, installCore);
    standin.fault("POST", LOGIN_PATH, { delayMs: 600, times: 1 });
    await section(page).getByRole("button", { name: "Manage on Stripe" }).click();
    await expect(section(page).getByRole("button", { name: "Opening dashboard…" })).toBeDisabled();
    await expect.poll(() => opened(core)).toEqual([{ url: PROVIDER_LINKS.login }]);
    await expect(section(page).getByRole("button", { name: "Manage on Stripe" })).toBeEnabled();

    standin.fault("POST", LOGIN_PATH, { status: 503, times: 1 });
    await section(page).getByRole("button", { name: "Manage on Stripe" }).click();
    const error = section(page).getByRole("alert").filter({ hasText: "Couldn't open the Stripe dashboard. Try again." });
    await error.getByRole("button", { name: "Retry" }).click();
    await expect(error).toHaveCount(0);
    expect(await opened(core)).toHaveLength(2);
  });
});

test.describe("the status", () => {
  test("is read again on focus and visibility changes only while an account waits for charges", async ({ page, appUrl, installCore, standin }) => {
    setAccount(standin, "onboardingIncomplete");
    const core = await openPayouts(page, appUrl, installCore);
    const chip = section(page).getByTestId("payouts-status");
    await expect(chip).toHaveText("Onboarding incomplete");
    const before = statusReads(standin);

    setAccount(standin, "verificationPending");
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await expect(chip).toHaveText("Verification in progress");
    setAccount(standin, "active");
    await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    await expect(chip).toHaveText("Active");
    const settled = statusReads(standin);
    expect(settled).toBe(before + 2);

    // Charges enabled: returning no longer reads it. A read the events had
    // started would reach the stand-in before the link request that follows.
    await page.evaluate(() => {
      window.dispatchEvent(new Event("focus"));
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await section(page).getByRole("button", { name: "Manage on Stripe" }).click();
    await expect.poll(() => opened(core)).toHaveLength(1);
    expect(statusReads(standin)).toBe(settled);
  });

  test("\"Refresh status\" reads it again; a failed read offers a retry", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
    consoleGuard.allow(/API query failed/);
    standin.fault("GET", STATUS_PATH, { status: 500, times: 2 });
    setAccount(standin, "verificationPending");
    await openPayouts(page, appUrl, installCore);
    const error = section(page).getByRole("alert").filter({ hasText: "Couldn't load payout status. Try again." });
    await error.getByRole("button", { name: "Retry" }).click();
    const chip = section(page).getByTestId("payouts-status");
    await expect(chip).toHaveText("Verification in progress");

    setAccount(standin, "active");
    await section(page).getByRole("button", { name: "Refresh status" }).click();
    await expect(chip).toHaveText("Active");
  });
});

for (const { lang, chip, button, note } of [
  { lang: "es", chip: "Alta incompleta", button: "Continuar el alta", note: "¿Ya usas Stripe?" },
  { lang: "fr", chip: "Inscription incomplète", button: "Poursuivre l'inscription", note: "Vous utilisez déjà Stripe ?" },
] as const) {
  test(`${lang}, dark: an unfinished account`, async ({ page, appUrl, installCore, standin }) => {
    await startIn(page, lang, "dark");
    setAccount(standin, "onboardingIncomplete");
    await openPayouts(page, appUrl, installCore);
    await expect(section(page).getByTestId("payouts-status")).toHaveText(chip);
    await expect(section(page).getByRole("button", { name: button })).toBeVisible();
    await expect(section(page).getByRole("note")).toContainText(note);
    await expectAccessible(page, `payouts ${lang} dark`);
  });
}

/** Records, from the first script on, whether the page ever showed `text`. */
async function watchForText(page: Page, text: string) {
  await page.addInitScript((wanted) => {
    const seen = window as unknown as { __LF_SEEN__?: boolean };
    seen.__LF_SEEN__ = false;
    new MutationObserver(() => {
      if (document.body?.innerText.includes(wanted)) seen.__LF_SEEN__ = true;
    }).observe(document, { childList: true, subtree: true, characterData: true });
  }, text);
}
const sawText = (page: Page) => page.evaluate(() => (window as unknown as { __LF_SEEN__?: boolean }).__LF_SEEN__ === true);

test.describe("return routes", () => {
  test("/connect/refresh says the link expired and replaces itself with the payouts section", async ({ page, appUrl, installCore }) => {
    await watchForText(page, "The onboarding link expired. Please try again.");
    await openPayouts(page, appUrl, installCore, "/dashboard/earnings");
    await expect(page.getByRole("heading", { level: 1 })).toBeVisible();
    await page.goto(new URL("/connect/refresh", appUrl).toString());
    await expect(page).toHaveURL(/\/dashboard\/settings#payouts$/);
    await expect(section(page).getByTestId("payouts-status")).toBeVisible();
    expect(await sawText(page)).toBe(true);
    await page.goBack();
    await expect(page).toHaveURL(/\/dashboard\/earnings$/);
  });

  test("/connect/return welcomes back and shows the status read afresh", async ({ page, appUrl, installCore, standin }) => {
    setAccount(standin, "onboardingIncomplete");
    await openPayouts(page, appUrl, installCore);
    const chip = section(page).getByTestId("payouts-status");
    await expect(chip).toHaveText("Onboarding incomplete");
    await page.evaluate(() => {
      (window as unknown as { __LF_SEEN__?: boolean }).__LF_SEEN__ = false;
      new MutationObserver(() => {
        if (document.body.innerText.includes("Welcome back. Your Stripe Connect status has been refreshed.")) {
          (window as unknown as { __LF_SEEN__?: boolean }).__LF_SEEN__ = true;
        }
      }).observe(document, { childList: true, subtree: true, characterData: true });
    });

    // Back from the provider within the same page: the cached status is still fresh, so only the return's invalidation reads it.
    setAccount(standin, "active");
    const reads = statusReads(standin);
    await page.evaluate(() => {
      history.pushState({}, "", "/connect/return");
      window.dispatchEvent(new PopStateEvent("popstate", { state: {} }));
    });
    await expect(page).toHaveURL(/\/dashboard\/settings#payouts$/);
    await expect(chip).toHaveText("Active");
    expect(statusReads(standin)).toBe(reads + 1);
    expect(await sawText(page)).toBe(true);
  });
});
