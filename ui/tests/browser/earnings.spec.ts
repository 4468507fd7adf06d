import type { Page } from "@playwright/test";

import { PROVIDER_LINKS, statementCsv, statementFixture } from "../standins/earnings-fixtures";
import { earningsStateOf } from "../standins/earnings-routes";
import type { ScriptedAnswer } from "./fake-core";
import { expect, expectAccessible, startIn, test } from "./harness";
import { signIn } from "./standin-session";

const CSV_PATH = "/api/orders/earnings-statement.csv";
const SAVED = { result: { status: "saved", path: "/home/ines/Documents/statement.csv" } };

type Install = (answers?: Record<string, ScriptedAnswer>) => Promise<import("./fake-core").FakeCore>;

async function openEarnings(page: Page, appUrl: string, installCore: Install, now: string, answers: Record<string, ScriptedAnswer> = {}) {
  await signIn(page);
  await page.clock.setFixedTime(new Date(now));
  const core = await installCore({ "shell:updater|check": { result: null }, "shell:opener|open_url": { result: null }, ...answers });
  await page.goto(new URL("/dashboard/earnings", appUrl).toString());
  await expect(page.getByRole("heading", { level: 1 })).toBeVisible();
  return core;
}

/** The amount on the totals line named `line`. */
const totalsLine = (page: Page, line: string | RegExp) =>
  page.locator("dl > div", { has: page.locator("dt", { hasText: line }) }).locator("dd");

const usd = (cents: number, locale: string) => new Intl.NumberFormat(locale, { style: "currency", currency: "USD" }).format(cents / 100);

test.describe("earnings statement", () => {
  test("a year with sales: totals with deductions negated, months as stored, states; light and dark", async ({ page, appUrl, installCore }) => {
    await openEarnings(page, appUrl, installCore, "2026-12-18T10:00:00Z");
    await expect(page.getByRole("heading", { level: 1 })).toHaveText("Earnings & Taxes");
    await expect(page.getByText("Dates are in UTC, by payment date, to match your Stripe tax form")).toBeVisible();
    await expect(page.getByRole("combobox", { name: "Year" })).toHaveText("2026");
    await expect(page.getByRole("heading", { name: "2026 statement" })).toBeVisible();

    await expect(totalsLine(page, "Gross sales (matches your 1099-K)")).toHaveText("$1,958.40");
    await expect(totalsLine(page, /^Refunds$/)).toHaveText("-$12.34");
    await expect(totalsLine(page, "Dispute losses")).toHaveText("-$25.00");
    await expect(totalsLine(page, "School delivery shipping")).toHaveText("-$18.99");
    const net = statementFixture(2026).totals.netEarningsCents;
    await expect(totalsLine(page, "Net earnings")).toHaveText(usd(net, "en-US"));
    await expect(page.getByText("$6.50 of school delivery shipping has not been recovered yet.", { exact: false })).toBeVisible();
    await expect(page.getByText(/missing its revenue record/)).toHaveCount(0);

    const months = page.getByRole("table", { name: "By month" });
    await expect(months.getByRole("row")).toHaveCount(13);
    const october = months.getByRole("row", { name: /^October/ });
    await expect(october.getByRole("cell").nth(1)).toHaveText("$12.34");
    await expect(october.getByRole("cell").last()).toHaveText("37");
    await expect(months.getByRole("columnheader")).toHaveText([
      "Month", "Gross sales", "Refunds", "Dispute losses", "Sales tax", "Platform fee", "Lab and shipping", "School share", "Net earnings", "Orders",
    ]);
    const states = page.getByRole("table", { name: "Sales tax by state" });
    await expect(states.getByRole("row", { name: /^IL/ }).getByRole("cell")).toHaveText(["$1,523.40", "$95.20"]);

    await expectAccessible(page, "earnings light");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.evaluate(() => localStorage.setItem("lumenfold-theme-mode", "dark"));
    await page.reload();
    await expect(totalsLine(page, /^Refunds$/)).toHaveText("-$12.34");
    await expectAccessible(page, "earnings dark");
  });

  test("in January 2028 the new year comes first and is empty; 2027 misses a record; chosen by keyboard", async ({ page, appUrl, installCore }) => {
    await openEarnings(page, appUrl, installCore, "2028-01-05T09:00:00Z");
    const year = page.getByRole("combobox", { name: "Year" });
    await expect(year).toHaveText("2028");
    await expect(page.getByText("No sales in this year yet.")).toBeVisible();
    await expect(page.getByRole("table")).toHaveCount(0);

    await year.focus();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("option")).toHaveText(["2028", "2027", "2026"]);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await expect(year).toHaveText("2027");
    await expect(page.getByText("1 order is missing its revenue record and is not included. Contact support.")).toBeVisible();
    await expect(page.getByText("No sales in this year yet.")).toHaveCount(0);
    await expect(totalsLine(page, /^Refunds$/)).toHaveText("$0.00");
    await expect(page.getByRole("table", { name: "By month" }).getByRole("row")).toHaveCount(13);
    // No state had sales tax: no state table.
    await expect(page.getByRole("table", { name: "Sales tax by state" })).toHaveCount(0);
    await expectAccessible(page, "earnings missing record");
  });

  test("a failed load offers a retry", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
    consoleGuard.allow(/API query failed/);
    standin.fault("GET", "/api/orders/earnings-statement", { status: 500, times: 2 });
    await openEarnings(page, appUrl, installCore, "2026-12-18T10:00:00Z");
    const error = page.getByRole("alert").filter({ hasText: "Couldn't load your earnings statement." });
    await expect(error).toBeVisible();
    await expect(page.getByRole("button", { name: "Download CSV" })).toBeDisabled();
    await error.getByRole("button", { name: "Retry" }).click();
    await expect(page.getByRole("heading", { name: "2026 statement" })).toBeVisible();
    await expect(page.getByRole("button", { name: "Download CSV" })).toBeEnabled();
  });
});

test.describe("CSV download", () => {
  test("saves the service's CSV under its file name, or the fallback name; by keyboard", async ({ page, appUrl, installCore, standin }) => {
    const core = await openEarnings(page, appUrl, installCore, "2026-12-18T10:00:00Z", { save_text_to_disk: SAVED });
    const download = page.getByRole("button", { name: "Download CSV" });
    await download.focus();
    await page.keyboard.press("Enter");
    await expect(page.getByRole("alert").filter({ hasText: "Statement saved" })).toBeVisible();
    const csv = statementCsv(statementFixture(2026));
    expect((await core.calls("save_text_to_disk")).map((call) => call.args)).toEqual([
      { contents: csv, suggestedFilename: "lumenfold-statement-2026-utc.csv", extension: "csv" },
    ]);
    expect(standin.requests.filter((r) => r.path === CSV_PATH).map((r) => r.query)).toEqual([{ year: "2026" }]);

    // A Content-Disposition without a quoted name.
    earningsStateOf(standin.state).csvFileName = null;
    await download.click();
    await expect.poll(async () => (await core.calls("save_text_to_disk")).length).toBe(2);
    expect((await core.calls("save_text_to_disk"))[1]!.args).toEqual({ contents: csv, suggestedFilename: "lumenfold-earnings-2026.csv", extension: "csv" });
  });

  test("a dismissed save dialog says nothing", async ({ page, appUrl, installCore }) => {
    const core = await openEarnings(page, appUrl, installCore, "2026-12-18T10:00:00Z", {
      save_text_to_disk: { result: { status: "cancelled" }, delayMs: 300 },
    });
    const download = page.getByRole("button", { name: "Download CSV" });
    await download.click();
    // Disabled while the export runs.
    await expect(download).toBeDisabled();
    await expect(download).toBeEnabled();
    expect(await core.calls("save_text_to_disk")).toHaveLength(1);
    await expect(page.getByRole("alert").filter({ hasText: /Statement saved|Couldn't save the statement/ })).toHaveCount(0);
  });

  test("a failed fetch or a failed save is told in a toast and the statement stays", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
    consoleGuard.allow(/Failed to export the earnings statement/);
    const core = await openEarnings(page, appUrl, installCore, "2026-12-18T10:00:00Z", { save_text_to_disk: SAVED });
    standin.fault("GET", CSV_PATH, { status: 502, times: 1 });
    await page.getByRole("button", { name: "Download CSV" }).click();
    const failed = page.getByRole("alert").filter({ hasText: "Couldn't save the statement. Try again." });
    await expect(failed).toBeVisible();
    expect(await core.calls("save_text_to_disk")).toHaveLength(0);
    await failed.getByRole("button", { name: "Close" }).click();

    await core.answer("save_text_to_disk", { error: { code: "file_system", message: "Failed to write file: Permission denied" } });
    await page.getByRole("button", { name: "Download CSV" }).click();
    await expect(failed).toBeVisible();
    expect(await core.calls("save_text_to_disk")).toHaveLength(1);
    await expect(page.getByRole("heading", { name: "2026 statement" })).toBeVisible();
  });
});

test.describe("tax forms", () => {
  test("opens the dashboard link; an address that is not https shows the error and opens nothing", async ({ page, appUrl, installCore, standin }) => {
    const core = await openEarnings(page, appUrl, installCore, "2026-12-18T10:00:00Z");
    await page.getByRole("button", { name: "Tax forms in Stripe" }).click();
    await expect.poll(async () => (await core.calls("shell:opener|open_url")).map((call) => call.args)).toEqual([{ url: PROVIDER_LINKS.login }]);
    await expect(page.getByText("Couldn't open the Stripe dashboard. Try again.")).toHaveCount(0);

    earningsStateOf(standin.state).loginUrl = PROVIDER_LINKS.insecure;
    await page.getByRole("button", { name: "Tax forms in Stripe" }).click();
    await expect(page.getByText("Couldn't open the Stripe dashboard. Try again.")).toBeVisible();
    expect(await core.calls("shell:opener|open_url")).toHaveLength(1);
  });
});

for (const [lang, title, refunds, october] of [
  ["es", "Ganancias e impuestos", "Reembolsos", "octubre"],
  ["fr", "Revenus et impôts", "Remboursements", "octobre"],
] as const) {
  test(`${lang}, dark: the statement in the interface language`, async ({ page, appUrl, installCore }) => {
    await startIn(page, lang, "dark");
    await openEarnings(page, appUrl, installCore, "2027-02-01T10:00:00Z");
    await expect(page.getByRole("heading", { level: 1 })).toHaveText(title);
    // 2027 is the newest year: the missing-record warning in this language.
    await expect(page.getByText(lang === "es" ? /A 1 pedido le falta/ : /1 commande n'a pas/)).toBeVisible();
    await page.getByRole("combobox").click();
    await page.getByRole("option", { name: "2026" }).click();
    await expect(totalsLine(page, new RegExp(`^${refunds}$`))).toHaveText(usd(-1234, lang));
    const row = page.getByRole("table").first().getByRole("row", { name: new RegExp(`^${october}`) });
    await expect(row.getByRole("cell").nth(1)).toHaveText(usd(1234, lang));
    await expectAccessible(page, `earnings ${lang} dark`);
  });
}
