import type { Locator, Page } from "@playwright/test";

import { ORDER_IDS } from "../standins/order-fixtures";
import { ordersStateOf } from "../standins/orders-routes";
import type { ServiceStandin } from "../standins/service";
import { expect, expectAccessible, startIn, test } from "./harness";
import { signIn } from "./standin-session";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const OWED_PATH = `/api/orders/${ORDER_IDS.refundOwed}/refunds`;

/** The refund requests the stand-in received for the order, their bodies in order. */
const bodiesFor = (standin: ServiceStandin, path = OWED_PATH) =>
  standin.requests.filter((r) => r.method === "POST" && r.path === path).map((r) => r.body as Record<string, unknown>);

/** Opens the orders screen on its needs-action tab and the refund dialog of the order owed one. */
async function openOwedRefund(page: Page, appUrl: string): Promise<Locator> {
  await page.goto(new URL("/dashboard/orders", appUrl).toString());
  await page.getByRole("button", { name: /^Refund order AE000001 from / }).click();
  const dialog = page.getByRole("dialog", { name: "Refund order" });
  await expect(dialog).toBeVisible();
  // The row's refund button opens the dialog alone, not the order's drawer.
  await expect(page.getByTestId("order-detail")).toHaveCount(0);
  return dialog;
}

const scriptRefunds = (standin: ServiceStandin, ...answers: Array<{ status: number; code: string }>) =>
  ordersStateOf(standin.state).refundScript.push(...answers);

test.describe("refunds", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("a full refund by keyboard sends exactly its request, then the order needs nothing more", async ({ page, appUrl, standin }) => {
    await page.goto(new URL("/dashboard/orders", appUrl).toString());
    const reference = page.getByRole("button", { name: /^Open order #AE000001 from / });
    await reference.focus();
    await page.keyboard.press("Tab");
    await expect(page.getByRole("button", { name: /^Refund order AE000001 from / })).toBeFocused();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Refund order" });
    await expect(dialog).toBeVisible();
    // Rejected by the lab: nothing is kept for printing, so no alert but the plain explainer.
    await expect(dialog.getByText(/^Your share and the Lumenfold fee are returned in proportion/)).toBeVisible();
    await expect(dialog.getByTestId("refund-net-cost")).toHaveText("Taken from your Stripe balance: $20.80");
    await expectAccessible(page, "refund dialog");

    await dialog.getByRole("combobox", { name: /Reason/ }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("option", { name: "Wrong item" }).press("Enter");
    await dialog.getByRole("textbox", { name: "Private note (optional)" }).fill("  Called the parent.\nShe agreed.  ");
    await dialog.getByRole("button", { name: "Refund $42.00" }).focus();
    await page.keyboard.press("Enter");

    await expect(page.getByText("Refund started. The parent will get an email once it is complete.")).toBeVisible();
    await expect(dialog).toBeHidden();
    const [body] = bodiesFor(standin);
    expect(body).toEqual({ type: "full", refundRequestId: expect.stringMatching(UUID), reason: "wrong_item", note: "Called the parent.\nShe agreed." });
    // The list is read again: the refund is on its way, so nothing is owed.
    await expect(page.getByRole("tab", { name: "Needs action (0)" })).toBeVisible();
  });

  test("a partial amount of 0, of a cent too much or of three decimals is not sent; exactly what is left is", async ({ page, appUrl, standin }) => {
    const dialog = await openOwedRefund(page, appUrl);
    await dialog.getByRole("radio", { name: "Partial refund" }).check();
    const amount = dialog.getByRole("textbox", { name: /Amount to refund/ });
    await expect(dialog.getByText("Up to $42.00 can be refunded")).toBeVisible();
    const confirm = dialog.getByRole("button", { name: /^Refund \$/ });
    await expect(confirm).toBeDisabled();

    for (const typed of ["0", "0.00", "42.01"]) {
      await amount.fill(typed);
      await expect(dialog.getByText("Enter an amount between $0.01 and $42.00.")).toBeVisible();
      await expect(amount).toHaveAttribute("aria-invalid", "true");
      await expect(confirm).toBeDisabled();
    }
    // The field takes no third decimal, so no such amount can be sent.
    await amount.fill("");
    await amount.pressSequentially("12.345");
    await expect(amount).toHaveValue("12.34");

    await amount.fill("42.00");
    await expect(dialog.getByText("Up to $42.00 can be refunded")).toBeVisible();
    await expect(confirm).toHaveText("Refund $42.00");
    await confirm.click();
    await expect(dialog).toBeHidden();
    expect(bodiesFor(standin)).toEqual([{ type: "partial", refundRequestId: expect.stringMatching(UUID), reason: "requested_by_customer", amountCents: 4200 }]);
  });

  test("a refund still in progress is not a refusal: the changed request keeps its id", async ({ page, appUrl, standin }) => {
    scriptRefunds(standin, { status: 409, code: "REFUND_IN_PROGRESS" });
    const dialog = await openOwedRefund(page, appUrl);
    await dialog.getByRole("button", { name: "Refund $42.00" }).click();
    await expect(dialog.getByText("Another refund for this order is still being processed. Wait a moment and try again.")).toBeVisible();

    await dialog.getByRole("radio", { name: "Partial refund" }).check();
    await dialog.getByRole("textbox", { name: /Amount to refund/ }).fill("10");
    await dialog.getByRole("button", { name: "Refund $10.00" }).click();
    await expect(dialog).toBeHidden();
    const [first, second] = bodiesFor(standin);
    expect(second).toMatchObject({ type: "partial", amountCents: 1000 });
    expect(second!.refundRequestId).toBe(first!.refundRequestId);
  });

  test("after a refusal the unchanged request keeps its id and a changed one gets a new id", async ({ page, appUrl, standin }) => {
    scriptRefunds(standin, { status: 402, code: "REFUND_INSUFFICIENT_BALANCE" }, { status: 402, code: "REFUND_INSUFFICIENT_BALANCE" });
    const dialog = await openOwedRefund(page, appUrl);
    const refused = dialog.getByText("Your Stripe balance is too low to return your share for this refund.", { exact: false });
    await dialog.getByRole("button", { name: "Refund $42.00" }).click();
    await expect(refused).toBeVisible();
    // The form is left as it was.
    await expect(dialog.getByRole("radio", { name: "Full refund ($42.00)" })).toBeChecked();

    await dialog.getByRole("button", { name: "Refund $42.00" }).click();
    await expect.poll(() => bodiesFor(standin).length).toBe(2);
    await expect(refused).toBeVisible();

    await dialog.getByRole("radio", { name: "Partial refund" }).check();
    await dialog.getByRole("textbox", { name: /Amount to refund/ }).fill("20.50");
    await dialog.getByRole("button", { name: "Refund $20.50" }).click();
    await expect(dialog).toBeHidden();

    const ids = bodiesFor(standin).map((body) => body.refundRequestId);
    expect(ids).toHaveLength(3);
    expect(ids[1]).toBe(ids[0]);
    expect(ids[2]).not.toBe(ids[0]);
    expect(ids[2]).toMatch(UUID);
  });

  test("the dialog is locked while its request runs", async ({ page, appUrl, standin }) => {
    standin.fault("POST", OWED_PATH, { delayMs: 1500, times: 1 });
    const dialog = await openOwedRefund(page, appUrl);
    await dialog.getByRole("radio", { name: "Partial refund" }).check();
    await dialog.getByRole("textbox", { name: /Amount to refund/ }).fill("5");
    await dialog.getByRole("button", { name: "Refund $5.00" }).click();

    await expect(dialog.getByRole("button", { name: "Cancel" })).toBeDisabled();
    for (const control of [
      dialog.getByRole("radio", { name: "Full refund ($42.00)" }),
      dialog.getByRole("radio", { name: "Partial refund" }),
      dialog.getByRole("textbox", { name: /Amount to refund/ }),
      dialog.getByRole("textbox", { name: "Private note (optional)" }),
    ]) {
      await expect(control).toBeDisabled();
    }
    await expect(dialog.getByRole("combobox", { name: /Reason/ })).toHaveAttribute("aria-disabled", "true");
    await page.keyboard.press("Escape");
    await page.mouse.click(5, 5);
    await expect(dialog).toBeVisible();
    expect(bodiesFor(standin)).toHaveLength(1);

    await expect(dialog).toBeHidden();
    await expect(page.getByText("Refund started. The parent will get an email once it is complete.")).toBeVisible();
  });

  test("from the drawer of an order not yet at the lab, in French and dark", async ({ page, appUrl, standin }) => {
    await startIn(page, "fr", "dark");
    await page.goto(new URL("/dashboard/orders", appUrl).toString());
    await page.getByRole("tab", { name: /^Toutes/ }).click();
    await page.getByRole("searchbox").fill(ORDER_IDS.goldPackage.slice(0, 8));
    await page.getByRole("button", { name: /^Ouvrir la commande #B0000002 du / }).click();
    const drawer = page.getByRole("dialog", { name: "Commande n° B0000002" });
    await drawer.getByRole("button", { name: "Rembourser" }).click();
    const dialog = page.getByRole("dialog", { name: "Rembourser la commande" });
    await expect(dialog.getByText("Cette commande n'a pas encore été envoyée au laboratoire. Un remboursement total empêche son impression.")).toBeVisible();
    await expect(dialog.getByRole("radio", { name: /^Remboursement total \(142,00\s\$US\)$/ })).toBeChecked();
    await expectAccessible(page, "refund dialog, fr, dark");
    await dialog.getByRole("radio", { name: "Remboursement partiel" }).check();
    // Only the full refund stops the printing.
    await expect(dialog.getByText("Cette commande n'a pas encore été envoyée", { exact: false })).toHaveCount(0);
    await dialog.getByRole("button", { name: "Annuler" }).click();
    await expect(dialog).toBeHidden();
    await expect(drawer).toBeVisible();
    expect(bodiesFor(standin, `/api/orders/${ORDER_IDS.goldPackage}/refunds`)).toEqual([]);
  });
});
