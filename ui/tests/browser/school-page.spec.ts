import { SCHOOL_ID } from "../standins/fixtures";
import { schoolsStateOf } from "../standins/school-routes";
import { profileFixture } from "../standins/workspace-fixtures";
import { expect, expectAccessible, test } from "./harness";
import { addSchool, readyProfile, seedAgreement } from "./school-setup";
import { signIn } from "./standin-session";

const schoolUrl = (appUrl: string, id = SCHOOL_ID, search = "") => new URL(`/dashboard/schools/${id}${search}`, appUrl).toString();

test.describe("agreement blockers", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  const stale = () => {
    const profile = readyProfile();
    return { ...profile, signingAuthority: { name: "Inés Moreau", title: "Managing Director" } };
  };
  const notAdopted = () => {
    const { signatureAdoption: _gone, ...profile } = readyProfile();
    return profile;
  };
  for (const [name, profile, title, button, target] of [
    ["business-profile", profileFixture, "Complete your business profile first", "Open settings", /\/dashboard\/settings$/],
    ["signature-not-adopted", notAdopted, "Adopt your electronic signature first", "Open signature settings", /\/dashboard\/settings#signature-adoption$/],
    ["signature-stale", stale, "Re-adopt your electronic signature", "Re-adopt signature", /\/dashboard\/settings#signature-adoption$/],
  ] as const) {
    test(`${name} opens its dialog, and its button leads to settings`, async ({ page, appUrl, standin }) => {
      standin.state.profile = profile();
      await page.goto(schoolUrl(appUrl));
      const start = page.getByRole("button", { name: "Send DPA" });
      await start.click();
      const dialog = page.getByRole("dialog");
      await expect(dialog.getByRole("heading", { name: title })).toBeVisible();
      await expect(dialog).toContainText("You only adopt your signature once.");
      await dialog.getByRole("button", { name: "Not now" }).click();
      await expect(dialog).toHaveCount(0);
      expect(standin.requests.some((r) => r.method === "POST" && r.path === "/api/dpas")).toBe(false);

      await start.click();
      await page.getByRole("dialog").getByRole("button", { name: button }).click();
      await expect(page).toHaveURL(target);
    });
  }
});

test.describe("pending and signed agreements", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("resend is disabled while it runs; remove refused for an engagement's agreement, then removed, the dialog locked meanwhile", async ({ page, appUrl, standin, consoleGuard }) => {
    consoleGuard.allow(/status of 409|API mutation failed/);
    const dpa = await seedAgreement(standin);
    await page.goto(schoolUrl(appUrl));
    const pending = page.getByTestId("dpa-pending");
    await expect(pending).toContainText("Awaiting school signature");
    await expect(pending).toContainText("Dana Whit");

    standin.fault("POST", `/api/dpas/${dpa.id}/resend-link`, { delayMs: 500, times: 1 });
    const resend = pending.getByRole("button", { name: "Resend reminder" });
    await resend.click();
    await expect(resend).toBeDisabled();
    await expect(page.getByText("Reminder emails sent to invited signers.")).toBeVisible();
    await expect(resend).toBeEnabled();

    standin.fault("DELETE", `/api/dpas/${dpa.id}`, {
      delayMs: 600,
      status: 409,
      envelope: { code: "DPA_REFERENCED_BY_ENGAGEMENT", message: "DPA is referenced by an engagement" },
      times: 1,
    });
    await pending.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Remove" }).click();
    const dialog = page.getByRole("dialog");
    await expect(dialog).toContainText("This will delete the unsigned DPA for Maple Grove Elementary and invalidate every magic-link that was emailed.");
    await dialog.getByRole("button", { name: "Remove DPA" }).click();
    // While the call runs the dialog cannot be closed.
    await expect(dialog.getByRole("button", { name: "Keep" })).toBeDisabled();
    await page.keyboard.press("Escape");
    await expect(dialog).toBeVisible();
    await expect(page.getByText("This DPA is referenced by an engagement. Remove the engagement first.")).toBeVisible();
    await expect(dialog).toBeVisible();

    await dialog.getByRole("button", { name: "Remove DPA" }).click();
    await expect(page.getByText("Pending DPA removed.")).toBeVisible();
    await expect(dialog).toHaveCount(0);
    await expect(pending).toHaveCount(0);
    await expect(page.getByText("No DPA on file yet. Start one to authorize picture-day engagements with this school.")).toBeVisible();
    await expect(page.getByRole("button", { name: "Send DPA" })).toBeVisible();
  });

  test("invalidating the active agreement locks its dialog while running and leaves it superseded", async ({ page, appUrl, standin }) => {
    const dpa = await seedAgreement(standin, { signed: true });
    await page.goto(schoolUrl(appUrl));
    const active = page.getByTestId("dpa-active");
    await expect(active).toContainText(/Valid until/);

    standin.fault("POST", `/api/dpas/${dpa.id}/invalidate`, { delayMs: 600, times: 1 });
    await active.getByRole("button", { name: "More actions" }).click();
    await page.getByRole("menuitem", { name: "Invalidate" }).click();
    const dialog = page.getByRole("dialog");
    await expect(dialog).toContainText("Maple Grove Elementary will need to sign a new DPA before you can book another picture day.");
    await dialog.getByRole("button", { name: "Invalidate" }).click();
    await expect(dialog.getByRole("button", { name: "Keep active" })).toBeDisabled();
    await page.keyboard.press("Escape");
    await expect(dialog).toBeVisible();
    await expect(page.getByText("DPA invalidated. The school will need to sign a new one before booking new engagements.")).toBeVisible();
    await expect(dialog).toHaveCount(0);

    await expect(active).toHaveCount(0);
    await expect(page.getByTestId("dpa-inactive")).toContainText("Superseded");
    await expect(page.getByRole("button", { name: "Send DPA" })).toBeVisible();
    expect(schoolsStateOf(standin.state).dpas[0]!.status).toBe("superseded");
  });

  test("a failed agreement list says so with its reference", async ({ page, appUrl, standin, consoleGuard }) => {
    consoleGuard.allow(/status of 500|API query failed|API request failed/);
    standin.fault("GET", "/api/dpas", { status: 500, requestId: "req-dpa-list-1" });
    await page.goto(schoolUrl(appUrl));
    await expect(page.getByText("We couldn't load the DPA history.")).toBeVisible();
    await expect(page.locator("#dpa")).toContainText("req-dpa-list-1");
  });
});

test.describe("staff rules", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("the last contact and the last signer cannot be removed, and say why", async ({ page, appUrl, standin }) => {
    const id = "5a1c2e3f-4b5d-4e6f-8a7b-9c0d1e2f3a4b";
    addSchool(standin, id, "Cedar Park Middle", {
      contacts: [
        { firstName: "Ola", lastName: "Berg", email: "ola@cedar.example", canSignDpa: true },
        { firstName: "Kim", lastName: "Lo", email: "kim@cedar.example" },
      ],
    });
    await page.goto(schoolUrl(appUrl, SCHOOL_ID));
    await page.getByRole("button", { name: "Remove Dana Whit" }).hover({ force: true });
    await expect(page.getByRole("tooltip")).toHaveText("A school must have at least one contact.");

    await page.goto(schoolUrl(appUrl, id));
    await page.getByRole("button", { name: "Remove Ola Berg" }).hover({ force: true });
    await expect(page.getByRole("tooltip")).toHaveText("At least one contact must be able to sign the DPA.");
    // The open tooltip can lie over the next row's button: let it close first.
    await page.mouse.move(0, 0);
    await expect(page.getByRole("tooltip")).toHaveCount(0);
    const removeKim = page.getByRole("button", { name: "Remove Kim Lo" });
    await expect(removeKim).toBeEnabled();
    await removeKim.click();
    const dialog = page.getByRole("dialog");
    await expect(dialog).toContainText("Remove Kim Lo from this school's contacts?");
    await dialog.getByRole("button", { name: "Remove" }).click();
    await expect(page.getByTestId("school-contact")).toHaveCount(1);
    const put = standin.requests.find((r) => r.method === "PUT");
    expect((put?.body as { contacts: unknown[] }).contacts).toEqual([{ firstName: "Ola", lastName: "Berg", email: "ola@cedar.example", canSignDpa: true }]);
  });
});

test.describe("the action search field", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("add-contact opens the contact dialog and, once a contact is saved, the agreement start", async ({ page, appUrl, standin }) => {
    standin.state.profile = readyProfile();
    await page.goto(schoolUrl(appUrl, SCHOOL_ID, "?action=add-contact"));
    await expect(page).toHaveURL(new RegExp(`/dashboard/schools/${SCHOOL_ID}$`));
    const dialog = page.getByRole("dialog");
    await expect(dialog.getByRole("heading", { name: "Add contact" })).toBeVisible();
    await dialog.getByLabel(/First Name/).fill("Lee");
    await dialog.getByLabel(/Last Name/).fill("Park");
    await dialog.getByLabel(/^Email/).fill("lee.park@maplegrove.example");
    const phone = dialog.getByLabel(/^Phone/);
    await phone.fill("415.555.2671");
    // Kept as digits, shown as a US number.
    await expect(phone).toHaveValue("(415) 555-2671");
    await dialog.getByRole("button", { name: "Save" }).click();

    await expect(page.getByRole("dialog").getByRole("heading", { name: "Send Data Processing Agreement" })).toBeVisible();
    const put = standin.requests.find((r) => r.method === "PUT");
    expect((put?.body as { contacts: Array<{ phone?: string }> }).contacts[1]).toEqual({
      firstName: "Lee",
      lastName: "Park",
      email: "lee.park@maplegrove.example",
      phone: "4155552671",
    });
  });

  test("add-contact cancelled starts nothing", async ({ page, appUrl, standin }) => {
    standin.state.profile = readyProfile();
    await page.goto(schoolUrl(appUrl, SCHOOL_ID, "?action=add-contact"));
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    await expect(dialog).toHaveCount(0);
    await page.waitForTimeout(300);
    await expect(page.getByRole("dialog")).toHaveCount(0);
  });

  test("start-dpa starts the agreement at once; an unknown value does nothing", async ({ page, appUrl, standin }) => {
    standin.state.profile = readyProfile();
    await page.goto(schoolUrl(appUrl, SCHOOL_ID, "?action=start-dpa"));
    await expect(page.getByRole("dialog").getByRole("heading", { name: "Send Data Processing Agreement" })).toBeVisible();
    await expect(page).toHaveURL(new RegExp(`/dashboard/schools/${SCHOOL_ID}$`));

    await page.goto(schoolUrl(appUrl, SCHOOL_ID, "?action=delete"));
    await expect(page.getByRole("heading", { name: "Data Processing Agreements" })).toBeVisible();
    await page.waitForTimeout(300);
    await expect(page.getByRole("dialog")).toHaveCount(0);
  });
});

test.describe("archive and restore", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("open engagements block archiving", async ({ page, appUrl }) => {
    await page.goto(schoolUrl(appUrl));
    await expect(page.getByText("This school has open engagements that are not yet complete.", { exact: false })).toBeVisible();
    await expect(page.getByRole("button", { name: "Archive school" })).toBeDisabled();
  });

  test("a school with a signed agreement is archived, listed as archived, and restored", async ({ page, appUrl, standin }) => {
    const id = "7e2a3b4c-5d6e-4f70-8192-a3b4c5d6e7f8";
    addSchool(standin, id, "Willow Creek High");
    await seedAgreement(standin, { schoolId: id, signed: true });
    await page.goto(schoolUrl(appUrl, id));
    await expect(page.getByText(/Archiving keeps the signed DPAs on record/)).toBeVisible();
    await page.getByRole("button", { name: "Archive school" }).click();
    const dialog = page.getByRole("dialog");
    await expect(dialog).toContainText("Archiving Willow Creek High hides it from your active list.");
    await dialog.getByRole("button", { name: "Archive school" }).click();
    await expect(page.getByText("Willow Creek High archived.")).toBeVisible();
    await expect(page).toHaveURL(/\/dashboard\/schools$/);

    await expect(page.getByTestId("school-row")).toHaveCount(1);
    await page.getByRole("button", { name: "Archived" }).click();
    const row = page.getByTestId("school-row");
    await expect(row).toHaveCount(1);
    await expect(row).toContainText("Willow Creek High");
    await row.getByText("Willow Creek High").click();

    await expect(page.getByText("Archived", { exact: true })).toBeVisible();
    await expect(page.getByRole("button", { name: "Schedule picture day" })).toHaveCount(0);
    await expect(page.getByRole("heading", { name: "Staff" })).toHaveCount(0);
    // The signed agreement stays viewable.
    await expect(page.getByTestId("dpa-active")).toBeVisible();
    await page.getByRole("button", { name: "Restore school" }).click();
    await expect(page.getByText("Willow Creek High restored.")).toBeVisible();
    await expect(page.getByRole("heading", { name: "Staff" })).toBeVisible();
    await expect(page.getByRole("button", { name: "Archive school" })).toBeEnabled();
    expect(schoolsStateOf(standin.state).schools.find((s) => s.id === id)?.deletedAt).toBeUndefined();
  });

  test("with no school at all the list shows its drawing and the add button", async ({ page, appUrl, standin }) => {
    schoolsStateOf(standin.state).schools = [];
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await expect(page.getByText("No schools yet. Add your first school to get started.")).toBeVisible();
    await expect(page.getByTestId("schools-empty-drawing").locator("svg")).toHaveAttribute("aria-hidden", "true");
    await expect(page.getByRole("button", { name: "Add School" })).toHaveCount(2);
  });
});

test.describe("by keyboard, in Spanish and dark", () => {
  test.use({ locale: "es-MX", colorScheme: "dark" });
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("adds a contact and meets the start blocker without the pointer", async ({ page, appUrl, standin }) => {
    await page.goto(schoolUrl(appUrl));
    await expect(page.getByRole("heading", { name: "Acuerdos de procesamiento de datos" })).toBeVisible();
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const [r, g, b] = background.match(/\d+/g)!.map(Number);
    expect(r! + g! + b!).toBeLessThan(200);
    await expectAccessible(page, "school page es dark");

    await page.getByRole("button", { name: "Agregar contacto" }).focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog");
    await expect(dialog).toBeVisible();
    await page.keyboard.press("Tab");
    await expect(dialog.getByLabel(/^Nombre/)).toBeFocused();
    await page.keyboard.type("Lee");
    await page.keyboard.press("Tab");
    await page.keyboard.type("Park");
    await page.keyboard.press("Tab");
    await page.keyboard.type("lee.park@maplegrove.example");
    await page.keyboard.press("Enter");
    await expect(dialog).toHaveCount(0);
    await expect(page.getByTestId("school-contact")).toHaveCount(2);
    expect(standin.requests.filter((r) => r.method === "PUT")).toHaveLength(1);

    await page.getByRole("button", { name: "Enviar APD" }).focus();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("dialog").getByRole("heading", { name: "Primero completa tu perfil de negocio" })).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByRole("dialog")).toHaveCount(0);
  });
});

test.describe("in French and light", () => {
  test.use({ locale: "fr-FR", colorScheme: "light" });
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("the list and the school page speak French", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await expect(page.getByRole("button", { name: "Ajouter une École" })).toBeVisible();
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    const [r, g, b] = background.match(/\d+/g)!.map(Number);
    expect(r! + g! + b!).toBeGreaterThan(600);
    await page.getByTestId("school-row").getByText("Maple Grove Elementary").click();
    await expect(page.getByRole("heading", { name: "Accords de traitement des données" })).toBeVisible();
    await expect(page.getByRole("heading", { name: "Zone de danger" })).toBeVisible();
    await expectAccessible(page, "school page fr light");
  });
});

test.describe("school information", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("an unchanged save only leaves the form; a change sends the trimmed name and the address", async ({ page, appUrl, standin }) => {
    await page.goto(schoolUrl(appUrl));
    const edit = page.getByRole("button", { name: "Edit", exact: true });
    await edit.click();
    await page.getByRole("button", { name: "Save" }).click();
    await expect(edit).toBeFocused();
    expect(standin.requests.some((r) => r.method === "PUT")).toBe(false);

    await edit.click();
    await page.getByLabel(/School Name/).fill("  Maple Grove Academy ");
    await page.locator("#school-edit-address-postal-code").fill("62711");
    await page.getByRole("button", { name: "Save" }).click();
    await expect(page.getByText("Maple Grove Academy", { exact: true }).first()).toBeVisible();
    const put = standin.requests.find((r) => r.method === "PUT");
    expect(put?.body).toEqual({ name: "Maple Grove Academy", address: "120 Maple Ave", city: "Springfield", state: "IL", zipCode: "62711" });
  });
});
