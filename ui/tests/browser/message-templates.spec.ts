import type { Page } from "@playwright/test";

import type { ServiceStandin } from "../standins/service";
import { expect, expectAccessible, test } from "./harness";
import { signIn } from "./standin-session";

const PROFILE_PATH = "/api/photographer/profile";
const saves = (standin: ServiceStandin) =>
  standin.requests.filter((request) => request.method === "PUT" && request.path === PROFILE_PATH);
const sentTemplates = (standin: ServiceStandin, index: number) =>
  (saves(standin)[index]?.body as { messageTemplates: Record<string, unknown> }).messageTemplates;

async function openView(page: Page, appUrl: string) {
  await page.goto(new URL("/dashboard/message-templates?flag-message-templates-view=true", appUrl).toString());
  const editor = page.getByRole("textbox", { name: "Message editor" });
  await expect(editor).toBeVisible();
  return editor;
}

test.describe("message templates", () => {
  test.beforeEach(async ({ page, standin }) => {
    // Another template field the view must carry along untouched.
    (standin.state.profile as Record<string, unknown>).messageTemplates = { reminderFooter: "kept" };
    await signIn(page);
  });

  test("hidden without the flag; with it the two sections and the school intro's link chip", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/message-templates", appUrl).toString());
    await expect(page.getByRole("heading", { name: "Page not found" })).toBeVisible();

    const editor = await openView(page, appUrl);
    await expect(page.getByRole("heading", { name: "Message Templates" })).toBeVisible();
    await expect(page.getByRole("heading", { name: "Parent message", exact: true })).toBeVisible();
    await expect(page.locator("#parent-message-template-label")).toHaveText("Default parent message");
    await expect(editor).toHaveAttribute("aria-multiline", "true");
    await expect(page.getByRole("toolbar", { name: "Message formatting" })).toBeVisible();
    const intro = page.getByTestId("school-intro-body");
    await expect(intro).toContainText("Thanks!");
    await expect(intro.locator(".msg-variable")).toHaveText("Parent enrollment link");
    await expect(intro).not.toContainText("{{");
    await expectAccessible(page, "message templates");
  });

  test("the toolbar marks bold and inserts a variable from its menu", async ({ page, appUrl }) => {
    const editor = await openView(page, appUrl);
    await editor.click();
    const bold = page.getByRole("button", { name: "Bold" });
    await expect(bold).toHaveAttribute("aria-pressed", "false");
    await bold.click();
    await expect(bold).toHaveAttribute("aria-pressed", "true");
    await page.keyboard.type("Hi ");
    await expect(editor.locator("strong")).toHaveText("Hi");
    await page.getByRole("button", { name: "Insert variable" }).click();
    await page.getByRole("menuitem", { name: "School name" }).click();
    await expect(editor.locator(".msg-variable")).toHaveAttribute("data-variable-id", "school.name");
    await page.keyboard.type("rocks");
    await expect(editor).toHaveText("Hi School name rocks");
  });

  test("an editor that cannot load leaves its skeleton and logs the failure", async ({ page, appUrl, consoleGuard }) => {
    consoleGuard.allow(/Failed to load resource|Message editor failed to load|message-editor/);
    const logged: string[] = [];
    page.on("console", (message) => logged.push(message.text()));
    await page.route(/message-editor-[^/]*\.js$/, (route) => route.abort());
    await page.goto(new URL("/dashboard/message-templates?flag-message-templates-view=true", appUrl).toString());
    await expect(page.getByTestId("message-editor-loading")).toBeVisible();
    await page.waitForTimeout(500);
    await expect(page.getByTestId("message-editor-loading")).toBeVisible();
    await expect(page.getByRole("textbox", { name: "Message editor" })).toHaveCount(0);
    expect(logged.some((text) => text.includes("Message editor failed to load"))).toBe(true);
  });

  test("typing @ offers the variables by keyboard, filtered by label, with wrap-around", async ({ page, appUrl, standin }) => {
    const editor = await openView(page, appUrl);
    await editor.click();
    await page.keyboard.type("Due @order");
    const list = page.getByRole("listbox");
    await expect(list.getByRole("option")).toHaveText(["Order deadline"]);
    await page.keyboard.press("Enter");
    await expect(list).toBeHidden();
    await expect(editor.locator(".msg-variable")).toHaveAttribute("data-variable-id", "engagement.orderCloseAt");

    await page.keyboard.type("by @");
    await expect(list.getByRole("option")).toHaveCount(7);
    await expect(list.getByRole("option", { selected: true })).toHaveText("Parent first name");
    await page.keyboard.press("ArrowUp");
    await expect(list.getByRole("option", { selected: true })).toHaveText("Parent enrollment link");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await expect(list.getByRole("option", { selected: true })).toHaveText("Parent full name");
    await page.keyboard.type("zzz");
    await expect(list).toContainText("No matching variables");
    await page.keyboard.press("Escape");
    await expect(list).toBeHidden();

    // A pasted variable keeps its label; an id outside the catalogue is not marked as one.
    await page.keyboard.press("End");
    await editor.evaluate((element) => {
      const data = new DataTransfer();
      data.setData(
        "text/html",
        '<p><span data-type="mention" data-id="student.shoeSize" data-label="Shoe size">Shoe size</span>' +
          '<span data-type="mention" data-id="school.name" data-label="School name">School name</span></p>',
      );
      element.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    await expect(editor.locator(".msg-variable", { hasText: "Shoe size" })).toHaveAttribute("data-variable-id", "");
    await expect(editor.locator(".msg-variable", { hasText: "School name" })).toHaveAttribute("data-variable-id", "school.name");

    await expect.poll(() => saves(standin).length).toBe(1);
    const doc = JSON.stringify(sentTemplates(standin, 0).parentMessage);
    expect(doc).toContain('"id":"engagement.orderCloseAt"');
    expect(doc).toContain('"label":"Order deadline"');
  });

  test("a burst of typing sends one save, with the other template fields kept; clearing saves null", async ({ page, appUrl, standin }) => {
    const editor = await openView(page, appUrl);
    await editor.click();
    await page.keyboard.type("Smile on picture day!", { delay: 30 });
    await expect.poll(() => saves(standin).length).toBe(1);
    await page.waitForTimeout(800);
    expect(saves(standin)).toHaveLength(1);
    expect(sentTemplates(standin, 0).reminderFooter).toBe("kept");
    expect(JSON.stringify(sentTemplates(standin, 0).parentMessage)).toContain("Smile on picture day!");

    await page.keyboard.press("ControlOrMeta+a");
    await page.keyboard.press("Backspace");
    await expect.poll(() => saves(standin).length).toBe(2);
    expect(sentTemplates(standin, 1)).toEqual({ reminderFooter: "kept", parentMessage: null });
    await expect(editor).toHaveText("");
  });

  test("a save's answer arriving while typing continues leaves the typed text alone", async ({ page, appUrl, standin }) => {
    standin.fault("PUT", PROFILE_PATH, { delayMs: 1500, times: 1 });
    const editor = await openView(page, appUrl);
    await editor.click();
    await page.keyboard.type("One");
    await expect.poll(() => saves(standin).length).toBe(1);
    await page.keyboard.type(" two three", { delay: 150 });
    await page.waitForTimeout(1000);
    await expect(editor).toHaveText("One two three");
    await expect.poll(() => saves(standin).length).toBe(2);
    expect(JSON.stringify(sentTemplates(standin, 1).parentMessage)).toContain("One two three");
    await page.waitForTimeout(600);
    await expect(editor).toHaveText("One two three");
  });

  test("leaving the view sends a waiting change at once", async ({ page, appUrl, standin }) => {
    const editor = await openView(page, appUrl);
    await editor.click();
    await page.keyboard.type("Bye");
    await page.locator(".MuiDrawer-paper").getByRole("link", { name: "Schools" }).click();
    await expect(page.locator("[data-screen=schools]")).toBeAttached();
    await expect.poll(() => saves(standin).length, { timeout: 400 }).toBe(1);
    expect(JSON.stringify(sentTemplates(standin, 0).parentMessage)).toContain("Bye");
  });

  test("links take only http, https and mailto addresses", async ({ page, appUrl }) => {
    const editor = await openView(page, appUrl);
    await editor.click();
    await page.keyboard.type("Gallery");
    await page.keyboard.press("ControlOrMeta+a");
    const linkButton = page.getByRole("button", { name: "Link", exact: true });
    const field = page.getByRole("textbox", { name: "Link URL" });
    for (const refused of ["javascript:alert(1)", "data:text/html,hi", "file:///etc/passwd", "example.com"]) {
      await linkButton.click();
      await expect(field).toBeFocused();
      await field.fill(refused);
      await field.press("Enter");
      await expect(page.getByText("Use a web address")).toBeVisible();
      await field.press("Escape");
      await expect(field).toBeHidden();
      await expect(editor.locator("a")).toHaveCount(0);
    }
    for (const accepted of ["https://example.com/gallery", "mailto:office@example.com"]) {
      await linkButton.click();
      await field.fill(`  ${accepted} `);
      await page.getByRole("button", { name: "Apply" }).click();
      const anchor = editor.locator("a");
      await expect(anchor).toHaveAttribute("href", accepted);
      await expect(anchor).toHaveAttribute("rel", "noopener noreferrer");
      await expect(anchor).toHaveAttribute("target", "_blank");
    }
    await linkButton.click();
    await page.getByRole("button", { name: "Remove" }).click();
    await expect(editor.locator("a")).toHaveCount(0);
  });

  test("a failed save is shown with a retry and the text stays", async ({ page, appUrl, standin, consoleGuard }) => {
    consoleGuard.allow(/API mutation failed .*httpStatus: 500/);
    standin.fault("PUT", PROFILE_PATH, { status: 500, times: 1, envelope: { code: "INTERNAL_ERROR", message: "down" } });
    const editor = await openView(page, appUrl);
    await editor.click();
    await page.keyboard.type("Keep me");
    const alert = page.getByRole("alert").filter({ hasText: "Couldn't save your message" });
    await expect(alert).toBeVisible();
    await expect(editor).toHaveText("Keep me");

    await alert.getByRole("button", { name: "Retry" }).click();
    await expect(alert).toBeHidden();
    expect(saves(standin)).toHaveLength(2);
    expect(JSON.stringify(sentTemplates(standin, 1).parentMessage)).toContain("Keep me");
    expect(JSON.stringify((standin.state.profile as { messageTemplates: unknown }).messageTemplates)).toContain("Keep me");
    await expect(editor).toHaveText("Keep me");
  });
});
