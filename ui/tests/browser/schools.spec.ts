import type { Page } from "@playwright/test";

import { SCHOOL_ID } from "../standins/fixtures";
import { schoolsStateOf } from "../standins/school-routes";
import { expect, expectAccessible, test } from "./harness";
import { addSchool, readyProfile, seedAgreement } from "./school-setup";
import { signIn } from "./standin-session";

test.describe("schools", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("the list filters by contact and shows the agreement chip", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    const rows = page.getByTestId("school-row");
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText("Maple Grove Elementary");
    await expect(page.getByTestId("school-card-dpa-indicator")).toHaveAttribute("data-variant", "noSignedDpa");
    await expectAccessible(page, "schools list");
    await page.getByRole("searchbox", { name: "Search by name, city, or contact" }).fill("nobody@");
    await expect(page.getByText("No schools match your search.")).toBeVisible();
  });

  test("the chevron and the chip open the school as the name does; the copy button only copies", async ({ page, appUrl }) => {
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    const list = new URL("/dashboard/schools", appUrl).toString();
    const row = page.getByTestId("school-row");
    const parts = [
      ["the chevron", row.locator(":scope > svg")],
      ["the chip", row.getByTestId("school-card-dpa-indicator")],
    ] as const;
    for (const [name, part] of parts) {
      await page.goto(list);
      await part.click();
      await expect(page, `${name} opens the school`).toHaveURL(new RegExp(`/dashboard/schools/${SCHOOL_ID}$`));
    }

    await page.goto(list);
    await row.getByRole("button", { name: "Copy email address" }).click();
    await expect(page.getByText("Email copied to clipboard")).toBeVisible();
    expect(new URL(page.url()).pathname).toBe("/dashboard/schools");
  });

  test("adding a school sends one request for a double submit and reuses its id after a failure", async ({ page, appUrl, standin, consoleGuard }) => {
    consoleGuard.allow(/status of 500|API mutation failed/);
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await page.getByRole("button", { name: "Add School" }).first().click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel(/School Name/).fill("Oak Ridge Academy");
    await dialog.locator("#school-form-address-street1").fill("9 Oak St");
    await dialog.getByLabel(/City/).fill("Austin");
    await dialog.getByLabel(/ZIP code/).fill("73301");
    await dialog.getByRole("combobox", { name: /State/ }).click();
    await page.getByRole("option", { name: /^TX|Texas/ }).click();

    standin.fault("POST", "/api/photographer/schools", { status: 500, times: 1 });
    await dialog.getByRole("button", { name: "Add School" }).click();
    await expect(dialog.getByText("We couldn't create the school. Please try again.")).toBeVisible();

    standin.fault("POST", "/api/photographer/schools", { delayMs: 400, times: 1 });
    const submit = dialog.getByRole("button", { name: "Add School" });
    await submit.dblclick();
    await expect(page).toHaveURL(/\/dashboard\/schools\/[0-9a-f-]{36}$/);

    const posts = standin.requests.filter((r) => r.method === "POST" && r.path === "/api/photographer/schools");
    expect(posts).toHaveLength(2);
    const ids = posts.map((r) => (r.body as { clientRequestId: string }).clientRequestId);
    expect(ids[1]).toBe(ids[0]);
  });

  test("a school picked from the name search fills the form; schools near the business ZIP code are asked for", async ({ page, appUrl, standin }) => {
    standin.state.profile = readyProfile();
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await page.getByRole("button", { name: "Add School" }).first().click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel(/School Name/).fill("Lincoln");
    await page.getByRole("option", { name: /Lincoln Elementary/ }).click();
    await expect(dialog.getByLabel(/School Name/)).toHaveValue("Lincoln Elementary");
    await expect(dialog.locator("#school-form-address-street1")).toHaveValue("450 Oak St");
    await expect(dialog.getByLabel(/ZIP code/)).toHaveValue("62702");

    const lookup = standin.requests.find((r) => r.path === "/api/me/address-suggestions");
    expect(lookup?.query).toEqual({ q: "Lincoln", kind: "school", biasPostalCode: "62701" });

    await dialog.getByRole("button", { name: "Add School" }).click();
    await expect(page).toHaveURL(/\/dashboard\/schools\/[0-9a-f-]{36}$/);
    const post = standin.requests.find((r) => r.method === "POST" && r.path === "/api/photographer/schools");
    expect(post?.body).toMatchObject({
      name: "Lincoln Elementary",
      address: "450 Oak St",
      city: "Springfield",
      state: "IL",
      zipCode: "62702",
      latitude: 39.78,
      longitude: -89.65,
      countryCode: "US",
      contacts: [],
    });
  });
});

test.describe("a long schools list by keyboard", () => {
  // 500 schools after the fixture's "Maple Grove Elementary": "School 001" … "School 500".
  test.beforeEach(async ({ page, standin }) => {
    for (let n = 1; n <= 500; n += 1) {
      addSchool(standin, `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`, `School ${String(n).padStart(3, "0")}`);
    }
    await signIn(page);
  });

  /** The text of the row holding the keyboard focus, or null when the focus is not on a row. */
  const focusedRow = (page: Page) =>
    page.evaluate(() => document.activeElement?.closest("[data-testid='school-row']")?.textContent ?? null);

  /** Whether the list is scrolled to its very end. */
  const atListEnd = (page: Page) =>
    page.getByTestId("schools-list").evaluate((list) => list.scrollTop + list.clientHeight >= list.scrollHeight - 1);

  test("End from a focused row reaches the last school and Home the first, the focus staying on a row", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await page.getByRole("button", { name: /Maple Grove Elementary/ }).focus();
    await page.keyboard.press("End");
    await expect.poll(() => focusedRow(page)).toContain("School 500");
    await expect(page.getByRole("button", { name: /School 500/ })).toBeInViewport();
    expect(await atListEnd(page)).toBe(true);
    await page.keyboard.press("ArrowUp");
    await expect.poll(() => focusedRow(page)).toContain("School 499");
    await page.keyboard.press("Home");
    await expect.poll(() => focusedRow(page)).toContain("Maple Grove Elementary");
    await expect(page.getByRole("button", { name: /Maple Grove Elementary/ })).toBeInViewport();
    // Enter opens the school the focus is on.
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => focusedRow(page)).toContain("School 001");
    await page.keyboard.press("Enter");
    await expect(page).toHaveURL(/\/dashboard\/schools\/00000000-0000-4000-8000-000000000001$/);
  });

  test("PageDown pressed again and again walks the whole list to the last school", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await page.getByRole("button", { name: /Maple Grove Elementary/ }).focus();
    const seen: (string | null)[] = [];
    // Each press moves at least one row: 501 presses are the most the list can take.
    for (let presses = 0; presses < 501; presses += 1) {
      await page.keyboard.press("PageDown");
      const row = await focusedRow(page);
      seen.push(row);
      if (row === null || row.includes("School 500")) break;
    }
    expect(seen, "the focus left the rows").not.toContain(null);
    expect(seen.at(-1)).toContain("School 500");
    // Every press went further down the list.
    const positions = seen.map((row) => Number(/School (\d{3})/.exec(row ?? "")?.[1]));
    expect(positions).toEqual([...positions].sort((a, b) => a - b));
    expect(new Set(positions).size).toBe(positions.length);
    await expect(page.getByRole("button", { name: /School 500/ })).toBeInViewport();
    expect(await atListEnd(page)).toBe(true);
    await page.keyboard.press("PageUp");
    await expect.poll(() => focusedRow(page)).toMatch(/School 49\d/);
  });
});

test.describe("school agreements", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("an incomplete business profile blocks the start and leads to settings", async ({ page, appUrl }) => {
    await page.goto(new URL(`/dashboard/schools/${SCHOOL_ID}`, appUrl).toString());
    await page.getByRole("button", { name: "Send DPA" }).click();
    const dialog = page.getByRole("dialog");
    await expect(dialog.getByText("Complete your business profile first")).toBeVisible();
    await dialog.getByRole("button", { name: "Open settings" }).click();
    await expect(page).toHaveURL(/\/dashboard\/settings$/);
  });

  test("Send DPA, pending while the school signs, then the active agreement", async ({ page, appUrl, standin }) => {
    standin.state.profile = readyProfile();
    await page.goto(new URL(`/dashboard/schools/${SCHOOL_ID}`, appUrl).toString());
    await page.getByRole("button", { name: "Send DPA" }).click();
    const dialog = page.getByRole("dialog");
    await expect(dialog.getByText("Dana Whit — dana.whit@maplegrove.example")).toBeVisible();
    const send = dialog.getByRole("button", { name: "Confirm & Send" });
    await expect(send).toBeDisabled();
    await dialog.getByRole("checkbox", { name: /I authorize my adopted electronic signature/ }).check();
    await send.click();
    await expect(page.getByTestId("dpa-pending")).toContainText("Pending signature");
    await expect(page.getByRole("button", { name: "Send DPA" })).toHaveCount(0);

    const started = standin.requests.find((r) => r.method === "POST" && r.path === "/api/dpas");
    expect(started?.body).toEqual({
      schoolId: SCHOOL_ID,
      stateAddenda: ["IL"],
      templateVersion: "1.0.0",
      photographerSigningConsent: { perDpaConsentVersion: "per-dpa-consent-2026-04" },
    });

    const dpaId = schoolsStateOf(standin.state).dpas[0]!.id;
    expect((await standin.fetch(`http://127.0.0.1/__control/dpas/${dpaId}/sign`, { method: "POST" })).status).toBe(200);
    // The pending agreement is polled every ten seconds.
    await expect(page.getByTestId("dpa-active")).toContainText("Signed", { timeout: 15_000 });
    await expect(page.getByTestId("dpa-pending")).toHaveCount(0);
  });
});

test.describe("school staff", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("the only signer stays until another contact may sign; a new contact saves the whole list", async ({ page, appUrl, standin }) => {
    await page.goto(new URL(`/dashboard/schools/${SCHOOL_ID}`, appUrl).toString());
    const removeDana = page.getByRole("button", { name: "Remove Dana Whit" });
    await expect(removeDana).toBeDisabled();

    await page.getByRole("button", { name: "Add contact" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel(/First Name/).fill("Lee");
    await dialog.getByLabel(/Last Name/).fill("Park");
    await dialog.getByLabel(/^Email/).fill("DANA.WHIT@maplegrove.example");
    await expect(dialog.getByText("This email has already been added")).toBeVisible();
    await dialog.getByLabel(/^Email/).fill("lee.park@maplegrove");
    await dialog.getByLabel(/^Email/).blur();
    await expect(dialog.getByText("Please enter a valid email address")).toBeVisible();
    await dialog.getByLabel(/^Email/).fill("lee.park@maplegrove.example");
    // A signer exists already, so a new contact starts unticked.
    const signer = dialog.getByRole("checkbox", { name: "Authorized to sign contracts on behalf of the school" });
    await expect(signer).not.toBeChecked();
    await signer.check();
    await dialog.getByRole("button", { name: "Save" }).click();

    await expect(page.getByTestId("school-contact")).toHaveCount(2);
    await expect(removeDana).toBeEnabled();
    const put = standin.requests.find((r) => r.method === "PUT");
    expect((put?.body as { contacts: unknown[] }).contacts).toEqual([
      { firstName: "Dana", lastName: "Whit", email: "dana.whit@maplegrove.example", title: "Principal", canSignDpa: true },
      { firstName: "Lee", lastName: "Park", email: "lee.park@maplegrove.example", canSignDpa: true },
    ]);
  });
});

test.describe("school removal", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("a school with nothing on file is removed after its name is typed", async ({ page, appUrl, standin }) => {
    const state = schoolsStateOf(standin.state);
    const id = "2d8b3f4a-5e6c-4d7e-8f9a-0b1c2d3e4f5a";
    state.schools.push({ ...state.schools[0]!, id, name: "Birch <b>Hill</b>" });
    await page.goto(new URL(`/dashboard/schools/${id}`, appUrl).toString());
    await expect(page.getByText(/Removing it permanently deletes the record/)).toBeVisible();
    await page.getByRole("button", { name: "Remove school" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Continue" }).click();
    const dialog = page.getByRole("dialog");
    // The name is shown as text, never as markup.
    await expect(dialog.locator("strong")).toHaveText("Birch <b>Hill</b>");
    const confirm = dialog.getByRole("button", { name: "Remove school" });
    await expect(confirm).toBeDisabled();
    await dialog.getByLabel("School name").fill("  birch <B>hill</b> ");
    await confirm.click();
    await expect(page).toHaveURL(/\/dashboard\/schools$/);
    expect(state.schools.map((s) => s.id)).not.toContain(id);
  });
});

// Whether the page's web view says it has a PDF viewer (WebKitGTK builds may not).
const pdfViewer = (enabled: boolean) =>
  Object.defineProperty(Navigator.prototype, "pdfViewerEnabled", { configurable: true, get: () => enabled });

test.describe("signed agreement", () => {
  test("view and download through the core, saved and cancelled", async ({ page, appUrl, standin, installCore, consoleGuard }) => {
    // The update check is not part of this page.
    consoleGuard.allow(/no answer scripted for shell:updater/);
    await page.addInitScript(pdfViewer, true);
    const core = await installCore({ save_url_to_disk: { result: { status: "saved", path: "/tmp/x.pdf" } } });
    await signIn(page);
    const dpa = await seedAgreement(standin, { signed: true });

    await page.goto(new URL(`/dashboard/schools/${SCHOOL_ID}?action=dpa`, appUrl).toString());
    await expect(page).toHaveURL(new RegExp(`/dashboard/schools/${SCHOOL_ID}$`));
    const active = page.getByTestId("dpa-active");
    await active.getByRole("button", { name: "View signed DPA" }).click();
    await expect(page.getByTitle("Signed DPA document preview")).toHaveAttribute("src", /#toolbar=1&navpanes=0$/);
    await expect(page.getByRole("dialog").getByRole("button", { name: "Download Signed DPA" })).toBeVisible();
    await page.getByRole("dialog").getByRole("button", { name: "Close" }).click();

    await active.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Download Signed DPA" }).click();
    await expect(page.getByText("Signed DPA downloaded.")).toBeVisible();
    const [call] = await core.calls("save_url_to_disk");
    const year = new Date(String((dpa.term as { startsAt: string }).startsAt)).getUTCFullYear();
    expect(call?.args).toMatchObject({ suggestedFilename: `Maple_Grove_Elementary_DPA_${year}.pdf`, url: expect.stringMatching(/^http/) });

    await core.answer("save_url_to_disk", { result: { status: "cancelled" } });
    await active.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Download Signed DPA" }).click();
    await expect.poll(() => core.calls("save_url_to_disk")).toHaveLength(2);
    await expect(page.getByText("We couldn't download the signed DPA. Please try again.")).toHaveCount(0);
  });

  test("a web view without a PDF viewer shows the unavailable text, no frame, and downloads from the dialog", async ({ page, appUrl, standin, installCore, consoleGuard }) => {
    consoleGuard.allow(/no answer scripted for shell:updater/);
    await page.addInitScript(pdfViewer, false);
    const core = await installCore({ save_url_to_disk: { result: { status: "saved", path: "/tmp/x.pdf" } } });
    await signIn(page);
    await seedAgreement(standin, { signed: true });

    await page.goto(new URL(`/dashboard/schools/${SCHOOL_ID}`, appUrl).toString());
    await page.getByTestId("dpa-active").getByRole("button", { name: "View signed DPA" }).focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog");
    await expect(dialog.getByText("The signed PDF isn't available for this DPA.")).toBeVisible();
    await expect(dialog.locator("iframe")).toHaveCount(0);
    await expectAccessible(page, "signed agreement without a viewer");
    await dialog.getByRole("button", { name: "Download Signed DPA" }).focus();
    await page.keyboard.press("Enter");
    await expect(page.getByText("Signed DPA downloaded.")).toBeVisible();
    const [call] = await core.calls("save_url_to_disk");
    expect(call?.args).toMatchObject({ url: expect.stringMatching(/\/__files\/.+\.pdf$/) });
  });
});
