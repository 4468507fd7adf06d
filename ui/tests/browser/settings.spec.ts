import type { Page } from "@playwright/test";

import { ENGAGEMENT_ID } from "../standins/fixtures";
import type { ServiceStandin } from "../standins/service";
import { profileFixture } from "../standins/workspace-fixtures";
import { SETTINGS_ANSWERS, type FakeCore, type ScriptedAnswer } from "./fake-core";
import { expect, expectAccessible, startIn, test } from "./harness";
import { signIn } from "./standin-session";

const PROFILE_PATH = "/api/photographer/profile";
const DEFAULT_STAGING = "/home/ines/.local/share/lumenfold/staging";
const DEFAULT_OUTBOX = "/home/ines/.local/share/lumenfold/edit-bridge/outbox";
const DEFAULT_INBOX = "/home/ines/.local/share/lumenfold/edit-bridge/inbox";
const LIGHTROOM = { editor: "lightroom_classic", editorOutboxRoot: "/photos/out", editorInboxRoot: "/photos/in" };

const puts = (standin: ServiceStandin) => standin.requests.filter((r) => r.method === "PUT" && r.path === PROFILE_PATH).map((r) => r.body);
const argsOf = async (core: FakeCore, command: string) => (await core.calls(command)).map((call) => call.args);

type Install = (answers?: Record<string, ScriptedAnswer>) => Promise<FakeCore>;

async function openSettings(page: Page, appUrl: string, installCore: Install, answers: Record<string, ScriptedAnswer> = {}, fragment = "") {
  await signIn(page);
  // No update on offer, so the update banner stays out of the way.
  const core = await installCore({ "shell:updater|check": { result: null }, ...SETTINGS_ANSWERS, ...answers });
  await page.goto(new URL(`/dashboard/settings${fragment}`, appUrl).toString());
  await expect(page.getByRole("region", { name: "Account" })).toBeVisible();
  return core;
}

test.describe("storage", () => {
  test("choosing, saving and going back to the default folder", async ({ page, appUrl, installCore }) => {
    const core = await openSettings(page, appUrl, installCore);
    const storage = page.getByRole("region", { name: "Storage" });
    await expect(storage.getByText("Using default location")).toBeVisible();
    await expect(storage.getByRole("button", { name: "Save" })).toHaveCount(0);
    await storage.getByRole("button", { name: "Show details" }).click();
    await expect(storage.getByRole("textbox", { name: "Staging folder" })).toHaveValue(DEFAULT_STAGING);
    await expect(storage.getByText("Managed by Lumenfold — no need to back this up separately.")).toBeVisible();
    await expectAccessible(page, "settings page");

    // A cancelled picker changes nothing.
    await storage.getByRole("button", { name: "Choose folder" }).click();
    await expect.poll(() => argsOf(core, "pick_configured_root")).toEqual([{ kind: "staging", title: "Staging folder" }]);
    await expect(storage.getByRole("button", { name: "Save" })).toHaveCount(0);

    await core.answer("pick_configured_root", { result: "/mnt/raid/staging" });
    await storage.getByRole("button", { name: "Choose folder" }).click();
    await storage.getByRole("button", { name: "Save" }).click();
    await expect(storage.getByRole("textbox", { name: "Staging folder" })).toHaveValue("/mnt/raid/staging");
    await expect(storage.getByText("Using a custom location.")).toBeVisible();
    expect(await argsOf(core, "set_staging_root_override")).toEqual([{ path: "/mnt/raid/staging" }]);
    await expect(storage.getByRole("button", { name: "Save" })).toBeDisabled();

    // The default folder chosen as a custom one removes the override.
    await core.answer("pick_configured_root", { result: DEFAULT_STAGING });
    await storage.getByRole("button", { name: "Choose folder" }).click();
    await storage.getByRole("button", { name: "Save" }).click();
    await expect(storage.getByText("Using default location")).toBeVisible();
    expect(await argsOf(core, "set_staging_root_override")).toEqual([{ path: "/mnt/raid/staging" }, { path: null }]);

    await core.answer("pick_configured_root", { result: "/mnt/raid/staging" });
    await storage.getByRole("button", { name: "Choose folder" }).click();
    await storage.getByRole("button", { name: "Save" }).click();
    await storage.getByRole("button", { name: "Use default location" }).click();
    await expect(storage.getByText("Using default location")).toBeVisible();
    expect((await argsOf(core, "set_staging_root_override")).at(-1)).toEqual({ path: null });
    // The override is read again after every save.
    expect((await core.calls("get_staging_root_override")).length).toBe(5);
  });

  test("a failed save is shown with a retry and the field returns to the stored folder", async ({ page, appUrl, installCore, consoleGuard }) => {
    consoleGuard.allow(/Failed to save the staging folder/);
    const core = await openSettings(page, appUrl, installCore, { get_staging_root_override: { result: "/mnt/old" } });
    const storage = page.getByRole("region", { name: "Storage" });
    const field = storage.getByRole("textbox", { name: "Staging folder" });
    await expect(field).toHaveValue("/mnt/old");
    await core.answer("set_staging_root_override", { error: { code: "file_system", message: "Cannot save settings" } });
    await core.answer("pick_configured_root", { result: "/mnt/new" });
    await storage.getByRole("button", { name: "Choose folder" }).click();
    await expect(field).toHaveValue("/mnt/new");
    await storage.getByRole("button", { name: "Save" }).click();
    const alert = storage.getByRole("alert");
    await expect(alert).toHaveText(/Couldn't save the staging folder/);
    await expect(field).toHaveValue("/mnt/old");

    await core.answer("set_staging_root_override", { result: null });
    await alert.getByRole("button", { name: "Retry" }).click();
    await expect(field).toHaveValue("/mnt/new");
    await expect(storage.getByRole("alert")).toHaveCount(0);
    expect(await argsOf(core, "set_staging_root_override")).toEqual([{ path: "/mnt/new" }, { path: "/mnt/new" }]);
  });
});

test.describe("edit bridge", () => {
  test("Lightroom Classic on a profile without folders takes the defaults and writes the configuration", async ({ page, appUrl, installCore, standin }) => {
    const core = await openSettings(page, appUrl, installCore);
    const card = page.locator("#edit-bridge");
    await card.getByRole("button", { name: "Edit Edit Bridge" }).click();
    await expect(card.getByRole("button", { name: "Save" })).toBeDisabled();
    await card.getByRole("combobox", { name: "Editor" }).selectOption("lightroom_classic");
    await expect(card.getByRole("textbox", { name: "Outbox folder" })).toHaveValue(DEFAULT_OUTBOX);
    await expect(card.getByRole("textbox", { name: "Inbox folder" })).toHaveValue(DEFAULT_INBOX);

    await core.answer("pick_configured_root", { result: "/photos/in" });
    await card.getByRole("button", { name: "Browse for inbox folder" }).click();
    await expect(card.getByRole("textbox", { name: "Inbox folder" })).toHaveValue("/photos/in");
    expect((await argsOf(core, "pick_configured_root")).at(-1)).toEqual({ kind: "editorInbox", title: "Inbox folder" });

    await card.getByRole("button", { name: "Save" }).click();
    await expect(card.getByText("Lightroom Classic plugin")).toBeVisible();
    expect(puts(standin)).toEqual([{ desktopWorkspace: { editor: "lightroom_classic", editorOutboxRoot: DEFAULT_OUTBOX, editorInboxRoot: "/photos/in" } }]);
    await expect
      .poll(() => argsOf(core, "sync_edit_bridge_config"))
      .toEqual([
        {
          outboxRoot: DEFAULT_OUTBOX,
          inboxRoot: "/photos/in",
          engagements: [{ id: ENGAGEMENT_ID, name: "Maple Grove Elementary — October 6, 2026" }],
          photographerId: null,
        },
      ]);
    await expect(card.getByText(DEFAULT_OUTBOX)).toBeVisible();
  });

  test("switching to no editor removes the folders and writes no configuration", async ({ page, appUrl, installCore, standin }) => {
    standin.state.profile = { ...profileFixture(), desktopWorkspace: LIGHTROOM };
    const core = await openSettings(page, appUrl, installCore);
    const card = page.locator("#edit-bridge");
    await expect(card.getByText("/photos/out")).toBeVisible();
    await card.getByRole("button", { name: "Edit Edit Bridge" }).click();
    await card.getByRole("combobox", { name: "Editor" }).selectOption("none");
    await expect(card.getByRole("textbox", { name: "Outbox folder" })).toHaveCount(0);
    await card.getByRole("button", { name: "Save" }).click();
    await expect(card.getByText("No editor: publish straight from Lumenfold")).toBeVisible();
    await expect(card.getByText("Outbox folder")).toHaveCount(0);
    expect(puts(standin)).toEqual([{ desktopWorkspace: { editor: "none" } }]);
    expect((standin.state.profile as { desktopWorkspace: unknown }).desktopWorkspace).toEqual({ editor: "none" });
    await page.waitForTimeout(200);
    expect(await core.calls("sync_edit_bridge_config")).toEqual([]);
  });

  test("a failed configuration write offers a retry; a failed profile save stays in the form", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
    consoleGuard.allow(/Failed to write edit-bridge config|500/);
    standin.state.profile = { ...profileFixture(), desktopWorkspace: { ...LIGHTROOM, editor: "capture_one" } };
    const core = await openSettings(page, appUrl, installCore, { sync_edit_bridge_config: { error: { code: "file_system", message: "disk full" } } });
    const card = page.locator("#edit-bridge");
    await card.getByRole("button", { name: "Edit Edit Bridge" }).click();
    await card.getByRole("button", { name: "Save" }).click();
    const alert = card.getByRole("alert");
    await expect(alert).toHaveText(/the edit bridge configuration couldn't be written/);
    await core.answer("sync_edit_bridge_config", { result: null });
    await alert.getByRole("button", { name: "Retry" }).click();
    await expect(card.getByRole("alert")).toHaveCount(0);
    expect((await core.calls("sync_edit_bridge_config")).length).toBe(2);

    standin.fault("PUT", PROFILE_PATH, { status: 500, envelope: { code: "INTERNAL_ERROR", message: "down" } });
    await card.getByRole("button", { name: "Edit Edit Bridge" }).click();
    await card.getByRole("combobox", { name: "Editor" }).selectOption("other");
    await card.getByRole("button", { name: "Save" }).click();
    await expect(card.getByRole("alert")).toHaveText("Couldn't save your changes. Please try again.");
    await expect(card.getByRole("combobox", { name: "Editor" })).toBeVisible();
    expect((await core.calls("sync_edit_bridge_config")).length).toBe(2);
  });
});

test.describe("Lightroom plug-in", () => {
  const cases = [
    { state: "missing", installed: null, text: "The Lumenfold plugin isn't installed in Lightroom Classic yet.", button: "Install Lightroom plugin", contained: true },
    { state: "outdated", installed: null, text: "The installed plugin is an unknown version. Update to 1.4.0.", button: "Update plugin", contained: true },
    { state: "current", installed: "1.4.0", text: "Plugin 1.4.0 is installed.", button: "Reinstall", contained: false },
    {
      state: "newer",
      installed: "2.0.1",
      text: "A newer plugin (2.0.1) is installed, probably by another Lumenfold app. This app includes 1.4.0.",
      button: "Reinstall",
      contained: false,
    },
  ] as const;
  for (const c of cases) {
    test(`state ${c.state}`, async ({ page, appUrl, installCore, standin }) => {
      standin.state.profile = { ...profileFixture(), desktopWorkspace: LIGHTROOM };
      await openSettings(page, appUrl, installCore, {
        get_lightroom_plugin_status: { result: { state: c.state, bundledVersion: "1.4.0", installedVersion: c.installed } },
      });
      const block = page.getByRole("region", { name: "Lightroom Classic plugin" });
      await expect(block.getByText(c.text)).toBeVisible();
      const button = block.getByRole("button", { name: c.button });
      await expect(button).toHaveClass(c.contained ? /MuiButton-contained/ : /MuiButton-outlined/);
      await expect(block.getByRole("button", { name: "Show in file manager" })).toHaveCount(c.state === "missing" ? 0 : 1);
    });
  }

  test("installing, and the texts of failed installs and reveals", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
    consoleGuard.allow(/lightroom plugin (install|reveal) failed|Couldn't check/);
    standin.state.profile = { ...profileFixture(), desktopWorkspace: LIGHTROOM };
    const core = await openSettings(page, appUrl, installCore, { install_lightroom_plugin: { ...SETTINGS_ANSWERS.install_lightroom_plugin!, delayMs: 300 } });
    const block = page.getByRole("region", { name: "Lightroom Classic plugin" });
    const install = block.getByRole("button", { name: "Install Lightroom plugin" });
    await install.click();
    await expect(install).toBeDisabled();
    await expect(block.getByText("Restart Lightroom Classic to load the plugin. If it doesn't appear, enable it in File → Plug-in Manager.")).toBeVisible();
    await expect(block.getByText("Plugin 1.4.0 is installed.")).toBeVisible();
    // The install's answer replaced the status; it was not read again.
    expect((await core.calls("get_lightroom_plugin_status")).length).toBe(1);

    await core.answer("reveal_lightroom_plugin", { error: { code: "internal", message: "x" } });
    await block.getByRole("button", { name: "Show in file manager" }).click();
    await expect(block.getByRole("alert").filter({ hasText: "Something went wrong. Try again, and contact support if it keeps happening." })).toBeVisible();

    for (const [code, text] of [
      ["file_system", "Lumenfold couldn't write to Lightroom's Modules folder. Check that your account can write to it, close Lightroom Classic, then try again."],
      ["runtime_component_missing", "This copy of Lumenfold is missing the Lightroom plugin. Reinstall Lumenfold, then try again."],
    ] as const) {
      await core.answer("install_lightroom_plugin", { error: { code, message: "x" } });
      // The status read after a failure answers "missing" again.
      await block.getByRole("button", { name: /^(Reinstall|Install Lightroom plugin)$/ }).click();
      await expect(block.getByRole("alert")).toHaveText(text);
      await expect(block.getByText("Restart Lightroom Classic")).toHaveCount(0);
    }
    // A failed install reads the status again.
    await expect.poll(async () => (await core.calls("get_lightroom_plugin_status")).length).toBe(3);

  });

  test("a status that cannot be read", async ({ page, appUrl, installCore, standin }) => {
    standin.state.profile = { ...profileFixture(), desktopWorkspace: LIGHTROOM };
    await openSettings(page, appUrl, installCore, { get_lightroom_plugin_status: { error: { code: "internal", message: "x" } } });
    const block = page.getByRole("region", { name: "Lightroom Classic plugin" });
    await expect(block.getByText("Couldn't check the Lightroom plugin.")).toBeVisible();
    await expect(block.getByRole("button")).toHaveCount(0);
  });
});

test.describe("subprocessors", () => {
  test("adding one checks the address, and removing it asks first", async ({ page, appUrl, installCore, standin }) => {
    const core = await openSettings(page, appUrl, installCore, { "shell:opener|open_url": { result: null } });
    const card = page.getByRole("region", { name: "Subprocessors" });
    await expect(card.getByText("No additional subprocessors declared.", { exact: false })).toBeVisible();

    // The agreement link points at the service's web site and opens in the system browser.
    const agreement = card.getByRole("link", { name: "Operator Agreement §11" });
    const origin = new URL(standin.requests[0]!.url).origin;
    await expect(agreement).toHaveAttribute("href", `${origin}/docs/photographer/operator-agreement.md#11-third-party-tools-and-subprocessor-responsibility`);
    await agreement.click();
    await expect.poll(() => argsOf(core, "shell:opener|open_url")).toEqual([{ url: `${origin}/docs/photographer/operator-agreement.md#11-third-party-tools-and-subprocessor-responsibility` }]);

    await card.getByRole("button", { name: "Add a subprocessor" }).click();
    const dialog = page.getByRole("dialog", { name: "Add a subprocessor" });
    const add = dialog.getByRole("button", { name: "Add subprocessor" });
    await dialog.getByRole("textbox", { name: "Vendor name" }).fill("  Backblaze ");
    await dialog.getByRole("textbox", { name: "Purpose" }).fill("Offsite backup of RAW files");
    await dialog.getByRole("textbox", { name: "Data categories (comma-separated)" }).fill("photo assets, , roster data");
    await expect(dialog.getByText("photo assets", { exact: true })).toBeVisible();
    await expect(dialog.getByText("roster data", { exact: true })).toBeVisible();
    await expect(add).toBeDisabled();
    await dialog.getByRole("checkbox").check();
    await dialog.getByRole("textbox", { name: "Vendor URL (optional)" }).fill("not a url");
    await add.click();
    await expect(dialog.getByRole("alert")).toHaveText("Please complete every required field and the acknowledgment checkbox.");
    expect(puts(standin)).toEqual([]);

    await dialog.getByRole("textbox", { name: "Vendor URL (optional)" }).fill("https://backblaze.example/privacy");
    await add.click();
    await expect(dialog).toBeHidden();
    const [body] = puts(standin) as Array<{ additionalSubprocessors: Array<Record<string, unknown>> }>;
    expect(body!.additionalSubprocessors).toEqual([
      {
        id: expect.stringMatching(/^[0-9a-f-]{36}$/),
        name: "Backblaze",
        purpose: "Offsite backup of RAW files",
        dataCategories: ["photo assets", "roster data"],
        vendorUrl: "https://backblaze.example/privacy",
        acknowledgedByPhotographer: true,
        acknowledgedAt: expect.any(String),
      },
    ]);
    await expect(card.getByText("Data categories: photo assets, roster data")).toBeVisible();
    await expect(card.getByRole("link", { name: "https://backblaze.example/privacy" })).toBeVisible();

    // Opening again starts from an empty form.
    await card.getByRole("button", { name: "Add a subprocessor" }).click();
    await expect(dialog.getByRole("textbox", { name: "Vendor name" })).toHaveValue("");
    await dialog.getByRole("button", { name: "Cancel" }).click();

    await card.getByRole("button", { name: "Remove Backblaze" }).click();
    const confirm = page.getByRole("dialog", { name: "Remove this subprocessor?" });
    await expect(confirm.getByText(/triggers the amendment workflow in Article VII/)).toBeVisible();
    await confirm.getByRole("button", { name: "Remove" }).click();
    await expect(confirm).toBeHidden();
    expect(puts(standin).at(-1)).toEqual({ additionalSubprocessors: [] });
    await expect(card.getByText("No additional subprocessors declared.", { exact: false })).toBeVisible();
  });

  test("an address that is not a web address is shown as text", async ({ page, appUrl, installCore, standin }) => {
    const entry = (name: string, vendorUrl: string) => ({
      id: crypto.randomUUID(),
      name,
      purpose: "Sync",
      dataCategories: ["photo assets"],
      vendorUrl,
      acknowledgedByPhotographer: true,
      acknowledgedAt: "2026-09-14T08:30:00.000Z",
    });
    standin.state.profile = { ...profileFixture(), additionalSubprocessors: [entry("Web", "https://web.example/"), entry("Script", "javascript:alert(1)")] };
    await openSettings(page, appUrl, installCore);
    const card = page.getByRole("region", { name: "Subprocessors" });
    await expect(card.getByRole("link", { name: "https://web.example/" })).toBeVisible();
    await expect(card.getByText("javascript:alert(1)")).toBeVisible();
    await expect(card.getByRole("link", { name: "javascript:alert(1)" })).toHaveCount(0);
  });
});

test("a fragment scrolls its section to the top, again on each change", async ({ page, appUrl, installCore }) => {
  // Short enough that the page can bring the edit bridge to the top.
  await page.setViewportSize({ width: 1280, height: 400 });
  await openSettings(page, appUrl, installCore, {}, "#edit-bridge");
  const top = (id: string) => page.evaluate((i) => Math.round(document.getElementById(i)!.getBoundingClientRect().top), id);
  await expect.poll(() => top("edit-bridge")).toBeLessThan(40);
  await expect.poll(() => top("edit-bridge")).toBeGreaterThanOrEqual(0);
  await page.evaluate(() => {
    window.location.hash = "payouts";
  });
  await expect.poll(() => top("payouts")).toBeLessThan(40);
  await expect.poll(() => top("payouts")).toBeGreaterThanOrEqual(0);
  await expect(page.getByText("Version 0.13.0")).toBeVisible();
});

for (const { language, theme, names } of [
  {
    language: "fr",
    theme: "dark",
    names: { storage: "Stockage", bridge: "Modifier Passerelle d'édition", editor: "Éditeur", outbox: "Dossier d'envoi", plugin: "Module Lightroom Classic", reveal: "Afficher dans le gestionnaire de fichiers", save: "Enregistrer" },
  },
  {
    language: "es",
    theme: "light",
    names: { storage: "Almacenamiento", bridge: "Editar Puente de edición", editor: "Editor", outbox: "Carpeta de salida", plugin: "Complemento de Lightroom Classic", reveal: "Mostrar en el gestor de archivos", save: "Guardar" },
  },
] as const) {
  test(`by keyboard in ${language}, ${theme}`, async ({ page, appUrl, installCore, standin }) => {
    // Two accessibility passes over the whole page.
    test.setTimeout(60_000);
    standin.state.profile = { ...profileFixture(), desktopWorkspace: { ...LIGHTROOM, editor: "capture_one" } };
    await startIn(page, language, theme);
    await signIn(page);
    const core = await installCore({ "shell:updater|check": { result: null }, ...SETTINGS_ANSWERS, get_lightroom_plugin_status: { result: { state: "current", bundledVersion: "1.4.0", installedVersion: "1.4.0" } } });
    await page.goto(new URL("/dashboard/settings", appUrl).toString());
    await expect(page.getByRole("region", { name: names.storage })).toBeVisible();
    const card = page.locator("#edit-bridge");
    await card.getByRole("button", { name: names.bridge }).focus();
    await page.keyboard.press("Enter");
    const editor = card.getByRole("combobox", { name: names.editor });
    await expect(editor).toBeFocused();
    await editor.selectOption("lightroom_classic");
    await expect(card.getByRole("textbox", { name: names.outbox })).toHaveValue("/photos/out");
    await expectAccessible(page, `edit bridge form, ${language}, ${theme}`);
    // Tab to Save past the folders and their Browse buttons, and press it.
    const save = card.getByRole("button", { name: names.save });
    for (let i = 0; i < 12 && !(await save.evaluate((el) => el === document.activeElement)); i += 1) await page.keyboard.press("Tab");
    await expect(save).toBeFocused();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("region", { name: names.plugin }).getByRole("button", { name: names.reveal })).toBeVisible();
    await expect.poll(async () => (await core.calls("sync_edit_bridge_config")).length).toBe(1);
    await expectAccessible(page, `settings page, ${language}, ${theme}`);
  });
}
