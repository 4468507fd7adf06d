import type { Page } from "@playwright/test";

import { PHOTOGRAPHER_ID } from "../standins/fixtures";
import { newProfileFixture, profileFixture } from "../standins/workspace-fixtures";
import { emitModelProgress, modelCoreAnswers as modelAnswers, type FakeCore, type ScriptedAnswer } from "./fake-core";
import { expect, expectAccessible, startIn, test } from "./harness";
import { signIn } from "./standin-session";

const EMAIL = "ines@studio.example";

/** The model commands, and no update on offer once the workspace opens. */
const modelCoreAnswers = (overrides: Record<string, ScriptedAnswer> = {}) => ({ "shell:updater|check": { result: null }, ...modelAnswers(overrides) });
const GIB = 1_073_741_824;
const PROFILE_PATH = "/api/photographer/profile";
const MODEL_IDS = ["centerface", "face_landmarker", "eye_state", "expression"];

type Requests = { requests: Array<{ method: string; path: string; body: unknown }> };
const bodies = (standin: Requests, method: string, path: string) => standin.requests.filter((r) => r.method === method && r.path === path).map((r) => r.body);

const acceptedTerms = () => profileFixture().tosAcceptance;
const address = { street1: "12 Elm St", city: "Springfield", state: "IL", postalCode: "62701" };
const adoption = {
  signatureS3Key: "signatures/a.png",
  signatureSha256: "a".repeat(64),
  adoptedAt: "2026-09-14T08:30:00.000Z",
  adoptedIp: "203.0.113.7",
  adoptedUserAgent: "Lumenfold/0.13.0",
  adoptedAuthorityName: "Inés Moreau",
  adoptedAuthorityTitle: "Owner",
  adoptedAuthorityEmail: EMAIL,
  intentAttestationVersion: "adopted-2026-04",
};

/** A photographer under the current terms who has finished the steps up to `upTo`. */
function profileAt(upTo: "welcome" | "signature" | "editor" | "modelInstall") {
  const base = { ...newProfileFixture(), tosAcceptance: acceptedTerms() };
  if (upTo === "welcome") return base;
  const business = {
    ...base,
    firstName: "Inés",
    lastName: "Moreau",
    businessName: "Moreau Portraits",
    legalBusinessName: "Moreau Portraits LLC",
    businessAddress: address,
    signingAuthority: { name: "Inés Moreau", title: "Owner" },
  };
  if (upTo === "signature") return business;
  if (upTo === "editor") return { ...business, signatureAdoption: adoption };
  return { ...business, signatureAdoption: adoption, desktopWorkspace: { editor: "none" } };
}

function stageTerms(page: Page) {
  return page.addInitScript(
    ([email]) => {
      localStorage.setItem(
        `lumenfold:pending-tos:${email}`,
        JSON.stringify({
          version: "tos-2026-05",
          acceptedAt: "2026-09-14T08:00:00.000Z",
          acceptedAuthorityName: "",
          acceptedAuthorityTitle: "",
          acceptedAuthorityEmail: "",
          acceptedIp: "",
          acceptedUserAgent: "Lumenfold",
        }),
      );
    },
    [EMAIL] as const,
  );
}

const staged = (page: Page) => page.evaluate((email) => localStorage.getItem(`lumenfold:pending-tos:${email}`), EMAIL);
const stepButton = (page: Page, name: string) => page.getByRole("tablist", { name: "Onboarding steps" }).getByRole("tab", { name });

async function installAll(core: FakeCore) {
  for (const id of MODEL_IDS) {
    await emitModelProgress(core, id, { kind: "downloading", bytes_downloaded: 500_000, bytes_total: 1_000_000 });
    await emitModelProgress(core, id, { kind: "verifying" });
    await emitModelProgress(core, id, { kind: "ready" });
  }
}

test.describe("onboarding", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("a new photographer who accepted the terms at sign-up goes through the five steps to scheduling", async ({ page, appUrl, standin, installCore }) => {
    standin.state.profile = newProfileFixture();
    await stageTerms(page);
    const core = await installCore(modelCoreAnswers());
    await page.goto(new URL("/dashboard/scheduling", appUrl).toString());

    // The staged acceptance is recorded without a gate, then removed.
    await expect(page.getByRole("heading", { name: "Welcome to Lumenfold" })).toBeVisible();
    await expect(page.getByText("Confirm the Terms of Service")).toHaveCount(0);
    expect(bodies(standin, "POST", "/api/photographer/tos-acceptance")).toHaveLength(1);
    expect(await staged(page)).toBeNull();

    // Welcome: the names stay in the page until the business step.
    await expect(page.getByRole("textbox", { name: "First name" })).toBeFocused();
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByText("This field is required.")).toHaveCount(2);
    await page.getByRole("textbox", { name: "First name" }).fill(" Inés ");
    await page.getByRole("textbox", { name: "Last name" }).fill("Moreau");
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByRole("heading", { name: "Set up your Lumenfold account" })).toBeVisible();
    expect(bodies(standin, "PUT", PROFILE_PATH)).toEqual([]);

    // Business: refused until the address and who signs are given.
    await page.getByRole("textbox", { name: "Legal business name" }).fill("Moreau Portraits LLC");
    await page.getByRole("button", { name: "Continue" }).click();
    expect(bodies(standin, "PUT", PROFILE_PATH)).toEqual([]);
    await page.getByRole("textbox", { name: "Signing authority name" }).fill("Inés Moreau");
    await page.getByRole("textbox", { name: "Signing authority title" }).fill("Owner");
    await page.getByRole("textbox", { name: "Phone (optional)" }).fill("212 555 0199");
    await page.getByRole("combobox", { name: "Street address" }).fill("12 Elm St");
    await page.getByRole("textbox", { name: "City" }).fill("Springfield");
    await page.getByRole("combobox", { name: "State" }).click();
    await page.getByRole("option", { name: /Illinois/ }).click();
    await page.getByRole("textbox", { name: "ZIP code" }).fill("62701");
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByRole("heading", { name: "Signature for school contracts" })).toBeVisible();
    expect(bodies(standin, "PUT", PROFILE_PATH)).toEqual([
      {
        firstName: "Inés",
        lastName: "Moreau",
        businessName: "Moreau Portraits LLC",
        legalBusinessName: "Moreau Portraits LLC",
        businessAddress: address,
        signingAuthority: { name: "Inés Moreau", title: "Owner" },
        phone: "2125550199",
      },
    ]);

    // Signature: typed, with the signing authority's name.
    await expect(page.getByRole("textbox", { name: "Full name" })).toHaveValue("Inés Moreau");
    const adopt = page.getByRole("button", { name: "Adopt signature" });
    await expect(adopt).toBeDisabled();
    await page.getByRole("checkbox", { name: "I have read and agree to the statement above." }).check();
    await adopt.click();
    await expect(page.getByRole("heading", { name: "Which editor do you use?" })).toBeVisible();
    const [posted] = bodies(standin, "POST", "/api/photographer/signature") as Array<Record<string, string>>;
    expect(posted).toMatchObject({ intentAttestationVersion: "adopted-2026-04", adoptedAuthorityEmail: EMAIL });
    expect(posted!.signatureDataUrl).toMatch(/^data:image\/png;base64,/);

    // Editor: Lightroom is preselected and gets the core's default folders.
    await expect(page.getByRole("radio", { name: /Lightroom Classic/ })).toBeChecked();
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByRole("heading", { name: "Setting up your workspace" })).toBeVisible();
    expect(await core.calls("get_default_edit_bridge_roots")).toHaveLength(1);
    expect(bodies(standin, "PUT", PROFILE_PATH).at(-1)).toEqual({
      desktopWorkspace: {
        editor: "lightroom_classic",
        editorOutboxRoot: "/home/ines/.local/share/lumenfold/edit-bridge/outbox",
        editorInboxRoot: "/home/ines/.local/share/lumenfold/edit-bridge/inbox",
      },
    });

    // Models: every missing one is started; events drive the screen; the
    // steps are locked while downloading.
    await expect.poll(async () => (await core.calls("start_model_install")).map((c) => (c.args as { modelId: string }).modelId)).toEqual(MODEL_IDS);
    expect((await core.calls("is_model_installed")).map((c) => c.args)).toEqual(MODEL_IDS.map((modelId) => ({ modelId })));
    await emitModelProgress(core, "centerface", { kind: "downloading", bytes_downloaded: 1000, bytes_total: 2_000_000 });
    await expect(page.getByRole("status").filter({ hasText: "Just a moment…" })).toBeVisible();
    await expect(stepButton(page, "Welcome")).toBeDisabled();
    await installAll(core);
    await expect(page).toHaveURL(/\/dashboard\/scheduling$/);
    const last = bodies(standin, "PUT", PROFILE_PATH).at(-1) as { onboardingCompletedAt: string; onboardingStepsCompleted: { modelInstall: string } };
    expect(last.onboardingStepsCompleted.modelInstall).toBe(last.onboardingCompletedAt);
  });

  test("the manual terms gate: shown without a staged acceptance, and when recording a staged one fails", async ({ page, appUrl, standin, consoleGuard }) => {
    consoleGuard.allow(/500/);
    standin.state.profile = newProfileFixture();
    await stageTerms(page);
    standin.fault("POST", "/api/photographer/tos-acceptance", { status: 500, envelope: { code: "INTERNAL_ERROR", message: "down" }, times: 2 });
    await page.goto(new URL("/onboarding", appUrl).toString());

    await expect(page.getByRole("heading", { name: "Confirm the Terms of Service" })).toBeVisible();
    // The failed automatic recording keeps the staged acceptance.
    expect(await staged(page)).not.toBeNull();
    await expectAccessible(page, "terms gate");
    const agree = page.getByRole("button", { name: "Agree and continue" });
    await expect(agree).toBeDisabled();

    await page.getByRole("button", { name: "Read the Terms of Service" }).click();
    const dialog = page.getByRole("dialog", { name: "Terms of Service" });
    await expect(dialog).toBeVisible();
    await dialog.getByRole("button", { name: "Close" }).click();

    await page.getByRole("checkbox", { name: "I have read and agree to the Terms of Service." }).check();
    await agree.click();
    await expect(page.getByText("Couldn't record your acceptance. Check your connection and try again.")).toBeVisible();
    await agree.click();
    await expect(page.getByRole("heading", { name: "Welcome to Lumenfold" })).toBeVisible();
    expect(await staged(page)).toBeNull();
    expect(bodies(standin, "POST", "/api/photographer/tos-acceptance")).toHaveLength(3);
  });

  test("a photographer who signed up elsewhere sees the gate at once", async ({ page, appUrl, standin }) => {
    standin.state.profile = newProfileFixture();
    await page.goto(new URL("/onboarding", appUrl).toString());
    await expect(page.getByRole("heading", { name: "Confirm the Terms of Service" })).toBeVisible();
    expect(bodies(standin, "POST", "/api/photographer/tos-acceptance")).toEqual([]);
  });

  test("too little disk space shows what is needed, and Check again installs once there is room", async ({ page, appUrl, standin, installCore }) => {
    standin.state.profile = profileAt("modelInstall");
    const core = await installCore(
      modelCoreAnswers({
        check_model_install_disk_space: { result: { mount: "/", requiredBytes: Math.round(2.3 * GIB), availableBytes: Math.round(0.5 * GIB), ok: false } },
      }),
    );
    await page.goto(new URL("/onboarding", appUrl).toString());
    await expect(page.getByRole("heading", { name: "Not enough disk space" })).toBeVisible();
    await expect(page.getByText("Lumenfold needs 2.3 GB free on /. You have 0.5 GB available. Free up some space and try again.")).toBeVisible();
    await expectAccessible(page, "disk message");
    expect(await core.calls("is_model_installed")).toEqual([]);
    expect(await core.calls("start_model_install")).toEqual([]);

    await core.answer("check_model_install_disk_space", { result: { mount: "/", requiredBytes: 2 * GIB, availableBytes: 9 * GIB, ok: true }, delayMs: 300 });
    await page.getByRole("button", { name: "Check again" }).click();
    await expect(page.getByRole("button", { name: "Check again" })).toBeDisabled();
    await expect.poll(async () => (await core.calls("start_model_install")).length).toBe(4);
    await expect(page.getByRole("status").filter({ hasText: "Getting things ready…" })).toBeVisible();
  });

  test("a failed free-space check is its own state, never a need of 0.0 GB", async ({ page, appUrl, standin, installCore, consoleGuard }) => {
    consoleGuard.allow(/Free-space check failed/);
    standin.state.profile = profileAt("modelInstall");
    const core = await installCore(modelCoreAnswers({ check_model_install_disk_space: { error: { code: "file_system", message: "statvfs failed" } } }));
    await page.goto(new URL("/onboarding", appUrl).toString());
    await expect(page.getByRole("heading", { name: "Couldn't check free space" })).toBeVisible();
    await expect(page.getByText(/0\.0 GB/)).toHaveCount(0);
    await expect(page.getByText("Not enough disk space")).toHaveCount(0);
    expect(await core.calls("start_model_install")).toEqual([]);
    await core.answer("check_model_install_disk_space", { result: { mount: "/", requiredBytes: 2 * GIB, availableBytes: 9 * GIB, ok: true } });
    await page.getByRole("button", { name: "Check again" }).click();
    await expect.poll(async () => (await core.calls("start_model_install")).length).toBe(4);
  });

  test("a refused install start fails that model; Try again fetches the list and starts it again", async ({ page, appUrl, standin, installCore, consoleGuard }) => {
    consoleGuard.allow(/Model install refused/);
    standin.state.profile = profileAt("modelInstall");
    const refused = { error: { code: "upload_refused", message: "download url is not an allowed object-storage address" } };
    const core = await installCore(
      modelCoreAnswers({ start_model_install: { byArg: "modelId", answers: { "eye_state": refused }, otherwise: { result: null, delayMs: 3_600_000 } } }),
    );
    await page.goto(new URL("/onboarding", appUrl).toString());
    await expect(page.getByText("Setup didn't finish. Check your connection and try again.")).toBeVisible();
    const manifests = () => standin.requests.filter((r) => r.path === "/api/photographer/model-manifest").length;
    expect(manifests()).toBe(1);

    await core.answer("is_model_installed", { byArg: "modelId", answers: { "eye_state": { result: false } }, otherwise: { result: true } });
    await core.answer("start_model_install", { result: null, delayMs: 3_600_000 });
    await page.getByRole("button", { name: "Try again" }).click();
    await expect.poll(manifests).toBe(2);
    await expect.poll(async () => (await core.calls("start_model_install")).map((c) => (c.args as { modelId: string }).modelId).at(-1)).toBe("eye_state");
    expect(await core.calls("start_model_install")).toHaveLength(5);
    await emitModelProgress(core, "eye_state", { kind: "ready" });
    await expect(page).toHaveURL(/\/dashboard\/scheduling$/);
  });

  test("installed models complete without a download; a hanging completion save warns after 12 s and Try again repeats it", async ({ page, appUrl, standin, installCore }) => {
    standin.state.profile = profileAt("modelInstall");
    const core = await installCore(modelCoreAnswers({ is_model_installed: { result: true } }));
    // Held for a few real seconds while the page's clock is moved past 12 s.
    standin.fault("PUT", PROFILE_PATH, { delayMs: 4_000, times: 1 });
    await page.clock.install();
    await page.goto(new URL("/onboarding", appUrl).toString());
    await expect(page.getByRole("status").filter({ hasText: "Setting up your account" })).toBeVisible();
    expect(await core.calls("start_model_install")).toEqual([]);
    const warning = page.getByText("This is taking longer than usual.", { exact: false });
    await page.clock.fastForward(11_000);
    await expect(warning).toHaveCount(0);
    await page.clock.fastForward(1_500);
    await expect(warning).toBeVisible();
    await page.getByRole("alert").getByRole("button", { name: "Try again" }).click();
    await expect(page).toHaveURL(/\/dashboard\/scheduling$/);
    expect(bodies(standin, "PUT", PROFILE_PATH)).toHaveLength(2);
  });

  test("review mode: unchanged names move on unsaved, the business step saves, the signature shows what is on file", async ({ page, appUrl, standin, installCore }) => {
    standin.state.profile = { ...profileAt("editor"), photographerId: PHOTOGRAPHER_ID };
    await installCore(modelCoreAnswers());
    await page.goto(new URL("/onboarding", appUrl).toString());
    await expect(page.getByRole("heading", { name: "Which editor do you use?" })).toBeVisible();
    await expect(stepButton(page, "Install")).toBeDisabled();

    await stepButton(page, "Welcome").click();
    await expect(page.getByRole("textbox", { name: "First name" })).toHaveValue("Inés");
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByRole("heading", { name: "Set up your Lumenfold account" })).toBeVisible();
    expect(bodies(standin, "PUT", PROFILE_PATH)).toEqual([]);

    // A DBA equal to the legal name reads as empty; the advanced part starts open with a different one.
    await expect(page.getByRole("button", { name: "Advanced" })).toHaveAttribute("aria-expanded", "true");
    await page.getByRole("textbox", { name: "Doing business as (DBA) (optional)" }).fill("Moreau Portraits LLC");
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByRole("heading", { name: "Signature on file" })).toBeVisible();
    expect(bodies(standin, "PUT", PROFILE_PATH)).toHaveLength(1);
    expect(bodies(standin, "PUT", PROFILE_PATH)[0]).toMatchObject({ businessName: "Moreau Portraits LLC", legalBusinessName: "Moreau Portraits LLC" });
    await expect(page.getByText("By Inés Moreau (Owner)")).toBeVisible();
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByRole("heading", { name: "Which editor do you use?" })).toBeVisible();

    await stepButton(page, "Welcome").click();
    await page.getByRole("textbox", { name: "First name" }).fill("Ana");
    await page.getByRole("button", { name: "Continue" }).click();
    await expect(page.getByRole("heading", { name: "Set up your Lumenfold account" })).toBeVisible();
    expect(bodies(standin, "PUT", PROFILE_PATH).at(-1)).toEqual({ firstName: "Ana", lastName: "Moreau" });
    await page.reload();
    await expect(page.getByRole("button", { name: "Advanced" })).toHaveCount(0);
    await stepButton(page, "Your business").click();
    await expect(page.getByRole("button", { name: "Advanced" })).toHaveAttribute("aria-expanded", "false");
  });

  test("adopting by drawing, and the adoption errors", async ({ page, appUrl, standin, consoleGuard }) => {
    consoleGuard.allow(/409|429/);
    standin.state.profile = profileAt("signature");
    await page.goto(new URL("/onboarding", appUrl).toString());
    await expect(page.getByRole("heading", { name: "Signature for school contracts" })).toBeVisible();
    await expectAccessible(page, "signature step");
    const adopt = page.getByRole("button", { name: "Adopt signature" });
    await page.getByRole("checkbox", { name: "I have read and agree to the statement above." }).check();

    // A typed name is required in type mode.
    await page.getByRole("textbox", { name: "Full name" }).fill("  ");
    await expect(adopt).toBeDisabled();

    await page.getByRole("button", { name: "Draw" }).click();
    await expect(adopt).toBeDisabled();
    const canvas = page.getByRole("img", { name: "Signature drawing area" });
    await expect(canvas).toBeVisible();
    const box = (await canvas.boundingBox())!;
    await page.mouse.move(box.x + 40, box.y + 80);
    await page.mouse.down();
    await page.mouse.move(box.x + 120, box.y + 50, { steps: 8 });
    await page.mouse.move(box.x + 200, box.y + 100, { steps: 8 });
    await page.mouse.up();
    await expect(adopt).toBeEnabled();

    for (const [fault, text] of [
      [{ status: 409, envelope: { code: "CONCURRENT_UPDATE", message: "stale" } }, "Your profile was changed somewhere else. Refresh the page and try again."],
      [{ status: 429, envelope: { code: "RATE_LIMITED", message: "slow down" } }, "Too many attempts. Please wait a moment and try again."],
      [{ status: 409, envelope: { code: "SIGNING_AUTHORITY_REQUIRED", message: "none" } }, "Set your business signing authority (name + title) above before adopting an electronic signature."],
    ] as const) {
      standin.fault("POST", "/api/photographer/signature", { ...fault, times: 1 });
      await adopt.click();
      const alert = page.getByRole("alert").filter({ hasText: text });
      await expect(alert).toBeVisible();
      await expect(alert).toContainText(/Reference ID: standin-req-\d+/);
    }

    await adopt.click();
    await expect(page.getByRole("heading", { name: "Which editor do you use?" })).toBeVisible();
    const png = standin.state.adoptedSignatures.at(-1)!;
    // The drawing is cropped to its ink: smaller than the drawing area.
    const width = png.readUInt32BE(16);
    const height = png.readUInt32BE(20);
    expect(width).toBeLessThan(box.width);
    expect(height).toBeLessThan(box.height);
  });
});

test.describe("onboarding in other languages, dark and by keyboard", () => {
  for (const [lang, welcome, continueLabel, diskTitle] of [
    ["fr", "Bienvenue sur Lumenfold", "Continuer", "Espace disque insuffisant"],
    ["es", "Te damos la bienvenida a Lumenfold", "Continuar", "No hay suficiente espacio en disco"],
  ] as const) {
    test(`${lang}: the welcome step by keyboard and the disk message`, async ({ page, appUrl, standin, installCore }) => {
      await signIn(page);
      await startIn(page, lang, "dark");
      standin.state.profile = profileAt("welcome");
      const core = await installCore(
        modelCoreAnswers({
          check_model_install_disk_space: { result: { mount: "/", requiredBytes: Math.round(2.3 * GIB), availableBytes: Math.round(0.5 * GIB), ok: false } },
        }),
      );
      await page.goto(new URL("/onboarding", appUrl).toString());
      await expect(page.getByRole("heading", { name: welcome })).toBeVisible();
      await expectAccessible(page, `welcome ${lang} dark`);
      await page.keyboard.type("Inés");
      await page.keyboard.press("Tab");
      await page.keyboard.type("Moreau");
      await page.keyboard.press("Enter");
      await expect(page.getByRole("button", { name: continueLabel })).toBeVisible();
      await expect(page.getByRole("heading", { level: 2 })).not.toHaveText(welcome);
      await expectAccessible(page, `business step ${lang} dark`);

      standin.state.profile = profileAt("modelInstall");
      await page.reload();
      await expect(page.getByRole("heading", { name: diskTitle })).toBeVisible();
      await expect(page.getByText(lang === "fr" ? /2,3 Go libres sur \/\. Vous disposez de 0,5 Go/ : /2,3 GB libres en \/\. Tienes 0,5 GB/)).toBeVisible();
      await expectAccessible(page, `disk message ${lang} dark`);
      expect(await core.calls("check_model_install_disk_space")).toHaveLength(1);
    });
  }
});
