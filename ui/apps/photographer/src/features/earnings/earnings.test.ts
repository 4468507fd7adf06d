import { createApiClient } from "@lumenfold/api-client";
import { formatCents } from "@lumenfold/workspace-ui";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { earningsStateOf } from "../../../../../tests/standins/earnings-routes";
import { createServiceStandin } from "../../../../../tests/standins/service";
import { fetchStatementCsv, statementCsvFileName } from "./csv-export";
import { isEmptyStatement, MONTH_COLUMNS, monthName, shownTotalsLines } from "./statement-lines";
import { earningsStatementResponseSchema, type EarningsFigures, type EarningsStatement } from "./statement-record";
import { statementYears } from "./statement-years";
import { fetchEarningsStatement } from "./use-earnings-statement";

describe("statement years", () => {
  it.each<[string, string, number[]]>([
    ["the first reported year alone", "2026-06-01T00:00:00Z", [2026]],
    // A clock before the first year still offers it.
    ["the first year for a clock in 2025", "2025-03-10T12:00:00Z", [2026]],
    ["the new year first in January 2028", "2028-01-02T08:00:00Z", [2028, 2027, 2026]],
    // 23:30 on New Year's Eve in New York is already the next year in UTC.
    ["the UTC year, not the local one", "2027-01-01T04:30:00Z", [2027, 2026]],
  ])("lists %s", (_name, now, years) => {
    expect(statementYears(Date.parse(now))).toEqual(years);
  });
});

describe("CSV file name", () => {
  it.each<[string, string | null, string]>([
    ["the quoted name", 'attachment; filename="statement-2026.csv"', "statement-2026.csv"],
    ["the first of two quoted names", 'attachment; filename="first.csv"; filename="second.csv"', "first.csv"],
    ["a quoted name with blanks", 'attachment;filename="Lumenfold earnings 2026.csv"', "Lumenfold earnings 2026.csv"],
    ["the fallback without a header", null, "lumenfold-earnings-2026.csv"],
    ["the fallback for a name that is not quoted", "attachment; filename=statement.csv", "lumenfold-earnings-2026.csv"],
    ["the fallback for only an encoded name", "attachment; filename*=UTF-8''statement%202026.csv", "lumenfold-earnings-2026.csv"],
    ["the fallback for an empty quoted name", 'attachment; filename=""', "lumenfold-earnings-2026.csv"],
  ])("takes %s", (_name, header, expected) => {
    expect(statementCsvFileName(header, 2026)).toBe(expected);
  });
});

const zero: EarningsFigures = {
  grossSalesCents: 0,
  refundsCents: 0,
  disputeLossesCents: 0,
  salesTaxRemittedCents: 0,
  platformFeeCents: 0,
  labCostCents: 0,
  schoolShareCents: 0,
  deliveryShippingCents: 0,
  deliveryShippingOwedCents: 0,
  netEarningsCents: 0,
  orderCount: 0,
};

function statementWith(totals: Partial<EarningsFigures>, ordersMissingSnapshot = 0): EarningsStatement {
  return {
    year: 2026,
    basis: "paidAt-utc",
    generatedAt: "2026-12-18T09:00:00.000Z",
    totals: { ...zero, ...totals },
    months: Array.from({ length: 12 }, (_, i) => ({ ...zero, month: i + 1 })),
    salesTaxByState: [],
    ordersMissingSnapshot,
  };
}

describe("statement figures", () => {
  it("negates the deductions in the totals and keeps the month table's figures as stored", () => {
    const totals = { ...zero, grossSalesCents: 10_000, refundsCents: 1234, platformFeeCents: 1000, netEarningsCents: 7766 };
    const lines = shownTotalsLines(totals);
    expect(lines).toEqual([
      { key: "grossSales", cents: 10_000 },
      { key: "refunds", cents: -1234 },
      { key: "disputeLosses", cents: 0 },
      { key: "salesTax", cents: 0 },
      { key: "platformFee", cents: -1000 },
      { key: "labCost", cents: 0 },
      { key: "schoolShare", cents: 0 },
      { key: "netEarnings", cents: 7766 },
    ]);
    // A zero deduction stays a plain zero, never "-$0.00".
    expect(Object.is(lines[2]!.cents, -0)).toBe(false);
    const refunds = MONTH_COLUMNS.find((column) => column.key === "refunds")!;
    expect(formatCents(lines[1]!.cents, "en")).toBe("-$12.34");
    expect(formatCents(totals[refunds.field], "en")).toBe("$12.34");
  });

  it("shows school delivery shipping only when there is some, as a deduction, and a negative net as it is", () => {
    const lines = shownTotalsLines({ ...zero, deliveryShippingCents: 1899, netEarningsCents: -1899 });
    expect(lines.find((line) => line.key === "deliveryShipping")).toEqual({ key: "deliveryShipping", cents: -1899 });
    expect(lines.at(-1)).toEqual({ key: "netEarnings", cents: -1899 });
  });

  it.each<[string, EarningsStatement, boolean]>([
    ["all zero", statementWith({}), true],
    ["all zero but an order without its revenue record", statementWith({}, 1), false],
    ["only shipping still owed", statementWith({ deliveryShippingOwedCents: 650 }), false],
    ["only an order count", statementWith({ orderCount: 1 }), false],
  ])("counts a statement with %s as empty: %s", (_name, statement, empty) => {
    expect(isEmptyStatement(statement)).toBe(empty);
  });

  it.each<[string, number, string]>([
    ["en", 1, "January"],
    ["es", 12, "diciembre"],
    ["fr", 2, "février"],
  ])("names the month in %s in UTC", (locale, month, name) => {
    expect(monthName(2026, month, locale)).toBe(name);
  });

  it("refuses a statement without its twelve months or on another basis", () => {
    const good = statementWith({});
    expect(earningsStatementResponseSchema.safeParse({ data: good }).success).toBe(true);
    expect(earningsStatementResponseSchema.safeParse({ data: { ...good, months: good.months.slice(1) } }).success).toBe(false);
    expect(earningsStatementResponseSchema.safeParse({ data: { ...good, basis: "createdAt-local" } }).success).toBe(false);
  });
});

describe("statement and CSV against the stand-in", () => {
  const standin = createServiceStandin();
  const client = createApiClient({ baseUrl: "http://127.0.0.1:9", getToken: async () => STANDIN_TOKEN });
  const original = globalThis.fetch;
  beforeAll(() => {
    globalThis.fetch = standin.fetch;
  });
  afterAll(() => {
    globalThis.fetch = original;
  });

  it("reads a year's statement and its CSV under the service's file name or the fallback", async () => {
    const statement = await fetchEarningsStatement(client, 2026);
    expect(statement.totals.refundsCents).toBe(1234);
    expect(standin.requests.at(-1)?.query).toEqual({ year: "2026" });

    const named = await fetchStatementCsv(client, 2026);
    expect(named.fileName).toBe("lumenfold-statement-2026-utc.csv");
    expect(named.text.split("\r\n")[0]).toMatch(/^period,gross_sales_cents,/);
    earningsStateOf(standin.state).csvFileName = null;
    expect((await fetchStatementCsv(client, 2026)).fileName).toBe("lumenfold-earnings-2026.csv");
  });

  it("fails a CSV answer outside 2xx with its status", async () => {
    standin.fault("GET", "/api/orders/earnings-statement.csv", { status: 503, body: "busy", times: 1 });
    await expect(fetchStatementCsv(client, 2026)).rejects.toThrow("CSV export failed with status 503");
  });
});
