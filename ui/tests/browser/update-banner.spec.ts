import type { Page } from "@playwright/test";

import { setUpdatePolicy } from "../standins/update-status";
import { FakeCore, type ScriptedAnswer } from "./fake-core";
import { expect, expectAccessible, test } from "./harness";

const PROGRESS = "updater://download-progress";
const CANDIDATE = { version: "0.14.0", currentVersion: "0.13.0", installLocationReadOnly: false };
const WAITING = 60_000; // an answer that stays pending for the rest of the test

const banner = (page: Page) => page.getByTestId("update-banner");
const install = (page: Page) => banner(page).getByRole("button", { name: "Restart & update" });

function coreAnswers(extra: Record<string, ScriptedAnswer> = {}): Record<string, ScriptedAnswer> {
  return {
    "shell:updater|check": { result: CANDIDATE },
    "shell:updater|download_and_install": { result: null, delayMs: WAITING },
    "shell:process|restart": { result: null, delayMs: WAITING },
    log_event: { result: null },
    ...extra,
  };
}

async function open(page: Page, appUrl: string, service: string, query = ""): Promise<void> {
  await page.goto(`${appUrl}/showcase/?screen=update&service=${encodeURIComponent(service)}${query}`);
  await expect(page.getByRole("heading", { name: "Update banner" })).toBeVisible();
}

test.describe("update banner", () => {
  let core: FakeCore;

  test("offers an update and follows its download", async ({ page, appUrl, installCore, standin: _fresh, standinServer }) => {
    core = await installCore(coreAnswers());
    await open(page, appUrl, standinServer.url);
    await expect(banner(page)).toContainText("A new version (0.14.0) is available.");
    await expectAccessible(page, "update available");

    await install(page).click();
    await expect(banner(page)).toContainText("Preparing update…");
    await core.emit(PROGRESS, { event: "Started", data: { contentLength: 1000 } });
    await core.emit(PROGRESS, { event: "Progress", data: { chunkLength: 250 } });
    await expect(banner(page)).toContainText("Downloading update… 25%");
    await expect(banner(page).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "25");
    await expect(install(page)).toBeDisabled();

  });

  test("an installed update restarts the app", async ({ page, appUrl, installCore, standin: _fresh, standinServer }) => {
    core = await installCore(coreAnswers({ "shell:updater|download_and_install": { result: null } }));
    await open(page, appUrl, standinServer.url);
    await install(page).click();
    await expect(banner(page)).toContainText("Installing update — restarting…");
    await expect(install(page)).toBeDisabled();
    await expect.poll(async () => (await core.calls("shell:process|restart")).length).toBe(1);
  });

  test("a download of unknown size shows no share", async ({ page, appUrl, installCore, standin: _fresh, standinServer }) => {
    core = await installCore(coreAnswers());
    await open(page, appUrl, standinServer.url);
    await install(page).click();
    await core.emit(PROGRESS, { event: "Started", data: { contentLength: null } });
    await core.emit(PROGRESS, { event: "Progress", data: { chunkLength: 3_000_000 } });
    await expect(banner(page)).toContainText("Preparing update…");
    await expect(banner(page)).not.toContainText("%");
  });

  test("a kill switch set after the check holds the update; Close takes the focus", async ({ page, appUrl, installCore, standin, standinServer }) => {
    core = await installCore(coreAnswers());
    await open(page, appUrl, standinServer.url);
    await expect(install(page)).toBeEnabled();
    setUpdatePolicy(standin, { paused: true });
    await install(page).click();
    await expect(banner(page)).toContainText("This update is on hold for now. We'll offer it again once it's ready.");
    const close = banner(page).getByRole("button", { name: "Close" });
    await expect(close).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(banner(page)).toBeHidden();
    expect(await core.calls("shell:updater|download_and_install")).toEqual([]);
  });

  test("every failure shows its cause, with Retry or Close", async ({ page, appUrl, installCore, standin, standinServer, consoleGuard }) => {
    consoleGuard.allow(/update download\/install failed/);
    core = await installCore(coreAnswers());
    await open(page, appUrl, standinServer.url);
    const cases: Array<[string, string | null, string]> = [
      ["Read-only file system (os error 30)", null, "Lumenfold can't update itself from where it's running."],
      ["Permission denied (os error 13)", null, "The update needs permission to replace the app."],
      ["failed to install the update and to restore the previous app: x", null, `Download the latest version from ${standinServer.url}/download.`],
      ["signature verification failed", null, "This update failed a security check and wasn't installed."],
      ["download request failed with status 404", null, "The update couldn't be downloaded."],
      ["the update archive could not be read", null, "The update couldn't be installed. Please try again."],
      ["", "policy", "We couldn't confirm this update is ready to install."],
    ];
    for (const [error, kind, text] of cases) {
      await test.step(text, async () => {
        if (kind === "policy") standin.fault("GET", "/api/photographer/update-status", { status: 503, times: 1 });
        else await core.answer("shell:updater|download_and_install", { error });
        await install(page).click();
        await expect(banner(page)).toContainText(text);
        await expect(banner(page).getByRole("alert")).toHaveClass(/MuiAlert-.*[Ee]rror/);
        await banner(page).getByRole("button", { name: "Retry" }).click();
        await expect(banner(page)).toContainText("A new version (0.14.0) is available.");
      });
    }
    await expectAccessible(page, "update failed");

    await core.answer("shell:updater|download_and_install", { result: null });
    await core.answer("shell:process|restart", { error: "failed to restart the app: No such file or directory (os error 2)" });
    await install(page).click();
    await expect(banner(page)).toContainText("The update is installed. Quit and reopen Lumenfold to finish.");
    await banner(page).getByRole("button", { name: "Close" }).click();
    await expect(banner(page)).toBeHidden();
  });

  test("waits while a publish runs, and tells where it cannot install", async ({ page, appUrl, installCore, standin: _fresh, standinServer }) => {
    core = await installCore(coreAnswers());
    await open(page, appUrl, standinServer.url, "&publish=running");
    await expect(install(page)).toBeDisabled();
    await expect(banner(page)).toContainText("The update will install once your current work finishes.");

    const readOnly = await page.context().newPage();
    await FakeCore.install(readOnly, coreAnswers({ "shell:updater|check": { result: { ...CANDIDATE, installLocationReadOnly: true } } }));
    await open(readOnly, appUrl, standinServer.url);
    await expect(banner(readOnly)).toContainText("To install updates, move Lumenfold into a folder you can write to");
    await expect(install(readOnly)).toBeEnabled();
  });

  test("a pinned version hides other releases; outside the shell nothing is checked", async ({ page, appUrl, installCore, standin, standinServer }) => {
    setUpdatePolicy(standin, { pinnedVersion: "v0.13.5" });
    core = await installCore(coreAnswers());
    await open(page, appUrl, standinServer.url);
    await expect.poll(async () => (await core.calls("shell:updater|check")).length).toBe(1);
    await expect(banner(page)).toBeHidden();

    const outside = await page.context().newPage();
    const before = standin.requests.length;
    await open(outside, appUrl, standinServer.url);
    await outside.waitForTimeout(300);
    await expect(banner(outside)).toBeHidden();
    expect(standin.requests.length).toBe(before);
  });
});

for (const [locale, offer, action, preparing] of [
  ["es-MX", "Hay una nueva versión (0.14.0) disponible.", "Reiniciar y actualizar", "Preparando la actualización…"],
  ["fr-CA", "Une nouvelle version (0.14.0) est disponible.", "Redémarrer et mettre à jour", "Préparation de la mise à jour…"],
] as const) {
  test.describe(`update banner in ${locale}, dark`, () => {
    test.use({ locale, colorScheme: "dark" });

    test("offers the update in the photographer's language, by keyboard", async ({ page, appUrl, installCore, standin: _fresh, standinServer }) => {
      await installCore(coreAnswers());
      await open(page, appUrl, standinServer.url, "&mode=dark");
      await expect(banner(page)).toContainText(offer);
      await expectAccessible(page, `update offer ${locale}`);
      const button = banner(page).getByRole("button", { name: action });
      await button.focus();
      await page.keyboard.press("Enter");
      await expect(banner(page)).toContainText(preparing);
      await expect(button).toBeDisabled();
    });
  });
}
