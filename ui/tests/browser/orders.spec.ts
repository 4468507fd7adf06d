import type { Page } from "@playwright/test";

import { orderListResponseSchema } from "../../apps/photographer/src/features/orders/order-record";
import { orderMoneyMetrics, sumOrderMetrics } from "../../apps/photographer/src/features/orders/order-metrics";
import { ORDER_IDS } from "../standins/order-fixtures";
import { ordersStateOf } from "../standins/orders-routes";
import type { ServiceStandin } from "../standins/service";
import { expect, expectAccessible, startIn, test } from "./harness";
import { signIn } from "./standin-session";

const ref = (id: string) => `#${id.slice(0, 8).toUpperCase()}`;

async function openOrders(page: Page, appUrl: string) {
  await page.goto(new URL("/dashboard/orders", appUrl).toString());
  await expect(page.getByTestId("order-row").first()).toBeVisible();
}

/** Finds the order by its reference in the shown tab and opens its drawer. */
async function openOrder(page: Page, id: string, drawerName = `Order ${ref(id)}`) {
  await page.getByRole("searchbox").fill(ref(id));
  await expect(page.getByTestId("order-row")).toHaveCount(1);
  await page.getByTestId("order-row").getByRole("button").first().click();
  const drawer = page.getByRole("dialog", { name: drawerName });
  await expect(drawer).toBeVisible();
  return drawer;
}

/** The stand-in's orders as the interface reads them. */
function fixtureOrders(standin: ServiceStandin) {
  return orderListResponseSchema.parse({ data: ordersStateOf(standin.state).orders }).data;
}

const dollars = (cents: number) => new Intl.NumberFormat("en", { style: "currency", currency: "USD" }).format(cents / 100);

test.describe("orders", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("opens on the needs-action tab, whatever the refund owed's date", async ({ page, appUrl }) => {
    await openOrders(page, appUrl);
    await expect(page.getByRole("tab", { name: "Needs action (1)" })).toHaveAttribute("aria-selected", "true");
    const rows = page.getByTestId("order-row");
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText(ref(ORDER_IDS.refundOwed));
    await expect(rows.first()).toContainText("Refund the parent: the lab couldn't print this order");
    const callout = page.getByRole("alert").filter({ hasText: "1 order needs a refund." });
    await expect(callout).toBeVisible();
    // The callout's way to the tab is there only while another tab is shown.
    await expect(callout.getByRole("button", { name: "Review" })).toHaveCount(0);
    await page.getByRole("tab", { name: /^All/ }).click();
    await callout.getByRole("button", { name: "Review" }).click();
    await expect(page.getByRole("tab", { name: "Needs action (1)" })).toHaveAttribute("aria-selected", "true");
    await expectAccessible(page, "orders");
  });

  test("with the last 7 days, All and the tiles cover the range while the other tabs count every date", async ({ page, appUrl, standin }) => {
    await openOrders(page, appUrl);
    const tabs = ["Needs action (1)", "In progress (5)", "Completed (6)", "Refunds & disputes (7)"];
    for (const name of [...tabs, "All (11)"]) await expect(page.getByRole("tab", { name })).toBeVisible();

    await page.getByRole("combobox", { name: /Date range/ }).click();
    await page.getByRole("option", { name: "Last 7 days" }).click();
    for (const name of [...tabs, "All (6)"]) await expect(page.getByRole("tab", { name })).toBeVisible();

    const week = fixtureOrders(standin).filter((order) => Date.parse(order.createdAt) >= Date.now() - 7 * 86_400_000);
    const totals = sumOrderMetrics(week.map(orderMoneyMetrics));
    expect(totals.orderCount).toBe(6);
    const tile = (label: string) => page.getByRole("main").getByText(label, { exact: true }).locator("..");
    await expect(tile("Your payout")).toContainText(dollars(totals.payoutCents));
    await expect(tile("Sales")).toContainText(dollars(totals.salesCents));
    await expect(tile("Orders")).toContainText("6");

    // Completed still lists the delivered orders from before the week.
    await page.getByRole("tab", { name: "Completed (6)" }).click();
    await expect(page.getByTestId("order-row")).toHaveCount(6);
    await expect(page.getByText(ref(ORDER_IDS.deliveredLongAgo))).toBeVisible();
  });

  test("searches by order number and parent email, and says when nothing matches", async ({ page, appUrl }) => {
    await openOrders(page, appUrl);
    await page.getByRole("tab", { name: /^All/ }).click();
    const search = page.getByRole("searchbox", { name: "Search orders" });
    await search.fill(`  #${ORDER_IDS.batch.slice(0, 8)} `);
    await expect(page.getByTestId("order-row")).toHaveCount(1);
    await search.fill("PARENT.E000000D@family");
    await expect(page.getByTestId("order-row")).toHaveCount(1);
    await search.fill("nobody@family.example");
    await expect(page.getByRole("alert").filter({ hasText: "No orders match your search." })).toBeVisible();

    // The needs-action tab's own empty text leads to every order.
    await search.fill("");
    await page.getByRole("combobox", { name: /School/ }).click();
    const choices = page.getByRole("option");
    await expect(choices).toHaveText(["All schools", "Maple Grove Elementary — November 3, 2026", "Maple Grove Elementary — October 6, 2026"]);
    await choices.nth(1).click();
    await page.getByRole("tab", { name: "Needs action (0)" }).click();
    await expect(page.getByText("No orders match your search.")).toBeVisible();
    await page.getByRole("combobox", { name: /School/ }).click();
    await page.getByRole("option", { name: "All schools" }).click();
    await page.getByRole("tab", { name: /^Needs action/ }).click();
    await expect(page.getByTestId("order-row")).toHaveCount(1);
  });

  test("the drawer of a removed order", async ({ page, appUrl }) => {
    await openOrders(page, appUrl);
    await page.getByRole("tab", { name: /^All/ }).click();
    const drawer = await openOrder(page, ORDER_IDS.removed);
    await expect(drawer.getByText("Removed (data retention)")).toBeVisible();
    await expect(drawer.getByText("Ship to")).toHaveCount(0);
    await expect(drawer.getByRole("button", { name: "Refund" })).toHaveCount(0);
    await expectAccessible(page, "removed order");
    await drawer.getByRole("button", { name: "Close" }).click();
    await expect(drawer).toBeHidden();

    // The address it had is gone from the search too.
    await page.getByRole("searchbox", { name: "Search orders" }).fill(`parent.${ORDER_IDS.removed.slice(0, 8)}`);
    await expect(page.getByText("No orders match your search.")).toBeVisible();
  });

  test("the drawer of disputed orders", async ({ page, appUrl }) => {
    await openOrders(page, appUrl);
    await page.getByRole("tab", { name: /^Refunds & disputes/ }).click();
    const open = await openOrder(page, ORDER_IDS.openDispute);
    await expect(open.getByText("On hold: payment dispute. Lumenfold is handling this")).toBeVisible();
    const alert = open.getByTestId("dispute");
    await expect(alert).toHaveClass(/MuiAlert-.*[Ww]arning/);
    await expect(alert).toContainText("$30.00 · Dispute: response needed · Fraudulent");
    await expect(alert).toContainText("Lumenfold is handling this dispute. You do not need to respond.");
    await expect(alert).toContainText("Printing and shipping are on hold while the dispute is open.");
    // The charge can no longer be refunded while the dispute is open.
    await expect(open.getByRole("button", { name: "Refund" })).toHaveCount(0);
    await open.getByRole("button", { name: "Close" }).click();

    const lost = await openOrder(page, ORDER_IDS.lostDispute);
    await expect(lost.getByText("Dispute lost: $25.00 will be recovered from your Stripe balance")).toBeVisible();
    const lostAlert = lost.getByTestId("dispute");
    await expect(lostAlert).toHaveClass(/MuiAlert-.*[Ee]rror/);
    await expect(lostAlert).toContainText("$40.00 · Lost · Product not received");
    await expect(lostAlert).toContainText(/The dispute was lost\. \$25\.00 was recovered from your Stripe balance on /);
    await expect(lostAlert).toContainText("Printing and shipping were cancelled because the dispute was lost.");
    await expect(lostAlert).not.toContainText("Lumenfold is handling");
    await expect(lost.getByRole("button", { name: "Refund" })).toHaveCount(0);
    await expectAccessible(page, "lost dispute");
  });

  test("the drawer of a batch order, a package, refunds and tracking", async ({ page, appUrl, installCore }) => {
    const core = await installCore({ "shell:updater|check": { result: null }, "shell:opener|open_url": { result: null } });
    await openOrders(page, appUrl);
    await page.getByRole("tab", { name: /^All/ }).click();

    const batch = await openOrder(page, ORDER_IDS.batch);
    await expect(batch.getByText("Delivered to the school")).toBeVisible();
    await expect(batch.locator("dt", { hasText: "School delivery shipping (batch B-9b8a7c6d)" })).toContainText("$6.00 still owed");
    await expect(batch.locator("dt", { hasText: "School delivery shipping" }).locator("+ dd")).toHaveText("\u2212$3.00");
    await page.keyboard.press("Escape");
    await expect(batch).toBeHidden();

    const gold = await openOrder(page, ORDER_IDS.goldPackage);
    const items = gold.getByTestId("order-items");
    await expect(items).toContainText("Gold package · Amara O. and Léo M.$129.00");
    await expect(items).toContainText("Print × 1 · Léo M.");
    await expect(items).toContainText("Digital download × 1 · Amara O.$5.00");
    await expect(items).toContainText("Multi-child discount\u2212$3.00");
    await expect(items).toContainText("Gold perk\u2212$1.00");
    await expect(gold.getByText("Not shipped yet.")).toBeVisible();
    await expect(gold.getByRole("button", { name: "Refund" })).toBeVisible();
    await page.keyboard.press("Escape");

    const refunded = await openOrder(page, ORDER_IDS.partlyRefunded);
    await expect(refunded.getByText("Refund of $5.00 processing")).toBeVisible();
    const entries = refunded.getByTestId("refund-entry");
    await expect(entries).toHaveCount(2);
    await expect(entries.nth(0)).toContainText("$10.00Refunded");
    await expect(entries.nth(0)).toContainText("You · Damaged or defective");
    await expect(entries.nth(1)).toContainText("Lumenfold support · Other");
    // The private note keeps its line break and stays text.
    expect(await refunded.getByTestId("refund-note").innerText()).toBe("Corner bent in the mail.\nParent sent a photo.");
    await expect(refunded.getByText("Stripe reports refund amounts that differ")).toBeVisible();
    await expect(refunded.getByText("Fee and donation are shown after the refund;", { exact: false })).toBeVisible();
    await page.keyboard.press("Escape");

    const shipped = await openOrder(page, ORDER_IDS.shipped);
    const tracking = shipped.getByTestId("tracking-line");
    await expect(tracking).toHaveText(["UPS · 1Z999AA10123456784", "USPS · 9400111899223856928499"]);
    await expect(tracking.nth(1).getByRole("link")).toHaveCount(0);
    await tracking.nth(0).getByRole("link").click();
    await expect.poll(async () => (await core.calls("shell:opener|open_url")).map((call) => call.args)).toEqual([
      { url: "https://tracking.example/ups/1Z999AA10123456784" },
    ]);
    await expect(shipped.getByText("Parent chose tracked shipping")).toBeVisible();
  });

  test("an order priced before lab costs were recorded shows them as not recorded", async ({ page, appUrl }) => {
    await openOrders(page, appUrl);
    await page.getByRole("tab", { name: /^Completed/ }).click();
    const drawer = await openOrder(page, ORDER_IDS.snapshotV1);
    for (const term of ["Printing", "Print lab shipping"]) {
      const row = drawer.locator("dt", { hasText: term });
      await expect(row).toContainText("Not recorded for this order");
      await expect(row.locator("+ dd")).toHaveText("—");
    }
    await expect(drawer.locator("dt", { hasText: "Print lab shipping" })).toContainText("Parent chose untracked shipping (no tracking number)");
    // No lab cost comes off the platform fee: 600 − 125 donation.
    await expect(drawer.locator("dt", { hasText: "Platform fee" }).locator("+ dd")).toHaveText("\u2212$4.75");
    // Its picture day's roster is not there: the student stays unnamed.
    await expect(drawer.getByTestId("order-items")).toContainText("Print × 1 · Student");
  });

  test("by keyboard: the rows, the drawer and back", async ({ page, appUrl }) => {
    await openOrders(page, appUrl);
    await page.getByRole("tab", { name: /^All/ }).click();
    const rowOfFocus = () => page.evaluate(() => document.activeElement?.closest("[data-testid='order-row']")?.getAttribute("data-index") ?? null);
    await page.getByTestId("order-row").first().getByRole("button").first().focus();
    await page.keyboard.press("End");
    await expect.poll(rowOfFocus).toBe("10");
    await page.keyboard.press("ArrowUp");
    await expect.poll(rowOfFocus).toBe("9");
    await page.keyboard.press("Home");
    await expect.poll(rowOfFocus).toBe("0");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    const drawer = page.getByRole("dialog", { name: /^Order #/ });
    await expect(drawer).toBeVisible();
    await expect.poll(() => drawer.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Escape");
    await expect(drawer).toBeHidden();
    await expect.poll(rowOfFocus).toBe("1");
  });
});

for (const { language, theme, names } of [
  { language: "fr", theme: "dark", names: { needs: "À traiter (1)", all: /^Toutes/, drawer: `Commande n° ${ORDER_IDS.shipped.slice(0, 8).toUpperCase()}`, tracking: "Suivi", close: "Fermer" } },
  { language: "es", theme: "light", names: { needs: "Requieren acción (1)", all: /^Todos/, drawer: `Pedido ${ref(ORDER_IDS.shipped)}`, tracking: "Seguimiento", close: "Cerrar" } },
] as const) {
  test(`the orders screen in ${language}, ${theme}`, async ({ page, appUrl, standin: _fresh }) => {
    test.setTimeout(60_000);
    await startIn(page, language, theme);
    await signIn(page);
    await openOrders(page, appUrl);
    await expect(page.getByRole("tab", { name: names.needs })).toHaveAttribute("aria-selected", "true");
    await expectAccessible(page, `orders, ${language}, ${theme}`);
    await page.getByRole("tab", { name: names.all }).focus();
    await page.keyboard.press("Enter");
    const drawer = await openOrder(page, ORDER_IDS.shipped, names.drawer);
    await expect(drawer.getByText(names.tracking, { exact: true })).toBeVisible();
    await expectAccessible(page, `order drawer, ${language}, ${theme}`);
    await drawer.getByRole("button", { name: names.close }).click();
    await expect(drawer).toBeHidden();
  });
}
