// The seeded photographer's earnings statements and payments account. 2026
// has sales (with a refund total of 1234 cents, delivery shipping still owed
// and two states' sales tax); 2027 has no sales but one order left out for a
// missing revenue record; every other year is empty.
import type { EarningsFigures, EarningsStatement } from "../../apps/photographer/src/features/earnings/statement-record";
import { PHOTOGRAPHER_ID } from "./fixtures";

const NOTHING: EarningsFigures = {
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

/** Figures whose net is what the deductions leave of the gross sales. */
function figures(parts: Partial<EarningsFigures>): EarningsFigures {
  const all = { ...NOTHING, ...parts };
  const deducted =
    all.refundsCents + all.disputeLossesCents + all.salesTaxRemittedCents + all.platformFeeCents + all.labCostCents + all.schoolShareCents + all.deliveryShippingCents;
  return { ...all, netEarningsCents: all.grossSalesCents - deducted };
}

function sum(rows: EarningsFigures[]): EarningsFigures {
  const total = { ...NOTHING };
  for (const row of rows) for (const key of Object.keys(NOTHING) as Array<keyof EarningsFigures>) total[key] += row[key];
  return total;
}

function statement(year: number, byMonth: Record<number, EarningsFigures>, extra: Partial<EarningsStatement> = {}): EarningsStatement {
  const months = Array.from({ length: 12 }, (_, i) => ({ ...(byMonth[i + 1] ?? NOTHING), month: i + 1 }));
  return {
    year,
    basis: "paidAt-utc",
    generatedAt: `${year}-12-18T09:00:00.000Z`,
    totals: sum(months),
    months,
    salesTaxByState: [],
    ordersMissingSnapshot: 0,
    ...extra,
  };
}

export function statementFixture(year: number): EarningsStatement {
  if (year === 2026) {
    return statement(
      2026,
      {
        9: figures({ grossSalesCents: 48_500, salesTaxRemittedCents: 2_910, platformFeeCents: 4_850, labCostCents: 9_120, schoolShareCents: 4_850, orderCount: 14 }),
        10: figures({
          grossSalesCents: 126_040,
          refundsCents: 1_234,
          salesTaxRemittedCents: 7_560,
          platformFeeCents: 12_604,
          labCostCents: 23_470,
          schoolShareCents: 12_604,
          deliveryShippingCents: 1_899,
          deliveryShippingOwedCents: 650,
          orderCount: 37,
        }),
        11: figures({ grossSalesCents: 21_300, disputeLossesCents: 2_500, salesTaxRemittedCents: 1_280, platformFeeCents: 2_130, labCostCents: 4_010, schoolShareCents: 2_130, orderCount: 6 }),
      },
      {
        salesTaxByState: [
          { state: "IL", taxableSalesCents: 152_340, taxRemittedCents: 9_520 },
          { state: "WI", taxableSalesCents: 37_150, taxRemittedCents: 2_230 },
        ],
      },
    );
  }
  if (year === 2027) return statement(2027, {}, { ordersMissingSnapshot: 1 });
  return emptyStatementFixture(year);
}

/** A year without sales. */
export function emptyStatementFixture(year: number): EarningsStatement {
  return statement(year, {});
}

const CSV_COLUMNS: Array<[string, keyof EarningsFigures]> = [
  ["gross_sales_cents", "grossSalesCents"],
  ["refunds_cents", "refundsCents"],
  ["dispute_losses_cents", "disputeLossesCents"],
  ["sales_tax_remitted_cents", "salesTaxRemittedCents"],
  ["platform_fee_cents", "platformFeeCents"],
  ["lab_cost_cents", "labCostCents"],
  ["school_share_cents", "schoolShareCents"],
  ["delivery_shipping_cents", "deliveryShippingCents"],
  ["net_earnings_cents", "netEarningsCents"],
  ["order_count", "orderCount"],
];

/** The statement as the service's CSV: a row per month and one for the year. */
export function statementCsv(fixture: EarningsStatement): string {
  const row = (label: string, values: EarningsFigures) => [label, ...CSV_COLUMNS.map(([, key]) => String(values[key]))].join(",");
  const lines = [
    ["period", ...CSV_COLUMNS.map(([name]) => name)].join(","),
    ...fixture.months.map((month) => row(`${fixture.year}-${String(month.month).padStart(2, "0")}`, month)),
    row(`${fixture.year}`, fixture.totals),
  ];
  return `${lines.join("\r\n")}\r\n`;
}

/** The file name the seeded CSV answers carry; the fallback name would be "lumenfold-earnings-<year>.csv". */
export const STATEMENT_CSV_NAME = (year: number) => `lumenfold-statement-${year}-utc.csv`;

const ACCOUNT_ID = "acct_1StandinInes";

/** The payments account in each of the four states the payouts section tells apart. */
export const CONNECT_STATES = {
  notConnected: { chargesEnabled: false, payoutsEnabled: false, detailsSubmitted: false },
  // No onboarding status: the section derives "action_required" from the flags.
  onboardingIncomplete: { accountId: ACCOUNT_ID, chargesEnabled: false, payoutsEnabled: false, detailsSubmitted: false },
  verificationPending: {
    accountId: ACCOUNT_ID,
    chargesEnabled: false,
    payoutsEnabled: false,
    detailsSubmitted: true,
    onboardingStatus: "verification_pending",
  },
  active: { accountId: ACCOUNT_ID, chargesEnabled: true, payoutsEnabled: true, detailsSubmitted: true, onboardingStatus: "active" },
} as const;
export type ConnectState = keyof typeof CONNECT_STATES;

/** One-time provider addresses as the service hands them out. */
export const PROVIDER_LINKS = {
  onboarding: `https://connect.stripe.example/setup/e/${PHOTOGRAPHER_ID}/standin-onboarding`,
  login: `https://connect.stripe.example/express/${ACCOUNT_ID}/standin-login`,
  /** Not https: the interface must refuse to open it. */
  insecure: "http://connect.stripe.example/setup/standin-insecure",
};
