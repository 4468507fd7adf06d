// The stand-in's earnings statements, their CSV files and the payments
// account, kept per stand-in state so a reset starts them afresh. The control
// path "/__control/earnings-statement.csv" gives the seeded photographer's
// CSV of a year without a bearer, so a run against the real window can
// compare the file it saved.
import type { Context, Hono } from "hono";
import { z } from "zod";

import type { EarningsStatement } from "../../apps/photographer/src/features/earnings/statement-record";
import { CONNECT_STATES, emptyStatementFixture, PROVIDER_LINKS, STATEMENT_CSV_NAME, statementCsv, statementFixture } from "./earnings-fixtures";

export interface EarningsState {
  /** Statements by year; a year without one answers an empty statement. */
  statements: Map<number, EarningsStatement>;
  /** The double-quoted file name of the CSV answers; null sends a Content-Disposition without one. */
  csvFileName: ((year: number) => string) | null;
  connect: (typeof CONNECT_STATES)[keyof typeof CONNECT_STATES];
  onboardingUrl: string;
  loginUrl: string;
}

function seededEarnings(): EarningsState {
  return {
    statements: new Map([2026, 2027].map((year) => [year, statementFixture(year)])),
    csvFileName: STATEMENT_CSV_NAME,
    connect: CONNECT_STATES.active,
    onboardingUrl: PROVIDER_LINKS.onboarding,
    loginUrl: PROVIDER_LINKS.login,
  };
}

const states = new WeakMap<object, EarningsState>();

export function earningsStateOf(owner: object): EarningsState {
  let state = states.get(owner);
  if (state === undefined) {
    state = seededEarnings();
    states.set(owner, state);
  }
  return state;
}

/** Gives `owner` no sales and no payments account, as a photographer who has just signed up has. */
export function startWithoutEarnings(owner: object): void {
  states.set(owner, { ...seededEarnings(), statements: new Map(), connect: CONNECT_STATES.notConnected });
}

const YEAR = /^\d{4}$/;
const emptyBody = z.strictObject({});

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyContext = Context<any>;
const refused = (c: AnyContext, message: string) => c.json({ error: { code: "VALIDATION_ERROR", message } }, 400);

function statementOf(state: EarningsState, year: number): EarningsStatement {
  return state.statements.get(year) ?? emptyStatementFixture(year);
}

function csvAnswer(c: AnyContext, state: EarningsState, year: number) {
  const name = state.csvFileName?.(year);
  // The page reads the file name across origins only when the header is exposed.
  c.header("Access-Control-Expose-Headers", "x-request-id, Content-Disposition");
  c.header("Content-Disposition", name === undefined ? `attachment; filename*=UTF-8''earnings%20${year}.csv` : `attachment; filename="${name}"`);
  return c.body(statementCsv(statementOf(state, year)), 200, { "content-type": "text/csv; charset=utf-8" });
}

function yearOf(c: AnyContext): number | null {
  const text = c.req.query("year") ?? "";
  return YEAR.test(text) ? Number(text) : null;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerEarningsRoutes(app: Hono<any>, owner: () => object): void {
  const state = () => earningsStateOf(owner());

  app.get("/api/orders/earnings-statement", (c) => {
    const year = yearOf(c);
    if (year === null) return refused(c, "year must be a four-digit year");
    return c.json({ data: statementOf(state(), year) });
  });

  app.get("/api/orders/earnings-statement.csv", (c) => {
    const year = yearOf(c);
    if (year === null) return refused(c, "year must be a four-digit year");
    return csvAnswer(c, state(), year);
  });

  app.get("/__control/earnings-statement.csv", (c) => {
    const year = yearOf(c);
    if (year === null) return refused(c, "year must be a four-digit year");
    return csvAnswer(c, state(), year);
  });

  app.get("/api/connect/status", (c) => c.json({ data: state().connect }));

  for (const [path, link] of [
    ["/api/connect/onboarding-link", () => state().onboardingUrl],
    ["/api/connect/login-link", () => state().loginUrl],
  ] as const) {
    app.post(path, (c: AnyContext) => {
      if (!emptyBody.safeParse(c.get("body")).success) return refused(c, "This request takes an empty JSON object");
      return c.json({ data: { url: link() } });
    });
  }
}
