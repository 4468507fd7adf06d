/// <reference types="node" />
// A loopback stand-in of the service's HTTP API: the paths the interface
// calls, answered in the service's forms, with every request body checked
// against what the service accepts. Vitest calls it in process (`fetch`);
// browser tests reach it on 127.0.0.1 (`listen`). It keeps no logic beyond
// the state changes the interface relies on.
//
// Each photographer account has its own records, found by the bearer's
// subject: the seeded photographer's (the fixed session's token, or an ID
// token for PHOTOGRAPHER_ID) are `state`; any other account starts as one
// that has just signed up, with an empty profile. The control paths
// ("/__control/...") act on the seeded photographer's records.
import { AsyncLocalStorage } from "node:async_hooks";

import type { HttpBindings } from "@hono/node-server";
import { Hono, type Context } from "hono";
import { cors } from "hono/cors";
import type { z } from "zod";

import {
  ENGAGEMENT_ID,
  PHOTOGRAPHER_ID,
  preferencesFixture,
  rosterFixture,
  STANDIN_TOKEN,
} from "./fixtures";
import { listenOnLoopback, type Listening } from "./listen";
import { standinIdTokenAccount } from "./pool";
import { clientLogBatchBody, preferencesPatchBody, type ClientLogBatch } from "./request-schemas";
import { freshOnboardingState, registerOnboardingRoutes, type OnboardingState, type ServedModel } from "./onboarding-routes";
import { registerEarningsRoutes, startWithoutEarnings } from "./earnings-routes";
import { registerEnrollmentRoutes, startWithoutEnrollments } from "./enrollment-routes";
import { registerOrderRoutes, startWithoutOrders } from "./orders-routes";
import { registerPricingRoutes } from "./pricing-routes";
import { registerSchoolRoutes, startWithoutSchools } from "./school-routes";
import { registerUpdateStatus } from "./update-status";
import { newAccountProfile } from "./workspace-fixtures";
import { freshWorkspaceState, registerWorkspaceRoutes, type WorkspaceState } from "./workspace-routes";

export interface RecordedRequest {
  method: string;
  url: string;
  path: string;
  query: Record<string, string>;
  /** Header names in lower case. */
  headers: Record<string, string>;
  /** Parsed JSON, or the text when it is not JSON; undefined without a body. */
  body: unknown;
  requestId: string;
}

export interface Fault {
  status?: number;
  /** Answered as the JSON error envelope. */
  envelope?: { code: string; message: string; details?: unknown; issues?: unknown };
  /** Any other answer body: an object goes as JSON, a text as it is. */
  body?: unknown;
  contentType?: string;
  /** The x-request-id to send; an empty text sends the header empty, null leaves it out. */
  requestId?: string | null;
  delayMs?: number;
  /** Closes the connection without an answer. */
  drop?: boolean;
  /** How many requests the fault answers; every request when absent. */
  times?: number;
}

export interface ReceivedLogBatch {
  anonymous: boolean;
  authorization: string | undefined;
  batch: ClientLogBatch;
}

/** The records of one photographer account. */
export interface AccountState extends WorkspaceState, OnboardingState {
  preferences: ReturnType<typeof preferencesFixture>;
  rosters: Map<string, unknown[]>;
}

/** The seeded photographer's records, the fixed session's token, and every log batch received. */
export interface StandinState extends AccountState {
  token: string;
  logBatches: ReceivedLogBatch[];
}

function freshState(): StandinState {
  return {
    token: STANDIN_TOKEN,
    preferences: preferencesFixture(),
    rosters: new Map([[ENGAGEMENT_ID, rosterFixture()]]),
    logBatches: [],
    ...freshWorkspaceState(),
    ...freshOnboardingState(),
  };
}

/** An account whose address has just signed in for the first time. */
function newAccountState(sub: string, email: string): AccountState {
  const now = new Date().toISOString();
  const account: AccountState = {
    accountEmail: email,
    profile: newAccountProfile(sub, email, now),
    engagements: [],
    preferences: { ...preferencesFixture(), ownerId: sub, createdAt: now, updatedAt: now },
    rosters: new Map(),
    ...freshOnboardingState(),
  };
  startWithoutSchools(account);
  startWithoutEnrollments(account);
  startWithoutEarnings(account);
  startWithoutOrders(account);
  return account;
}

export interface ServiceStandin {
  app: Hono<{ Bindings: Partial<HttpBindings> }>;
  /** The seeded photographer's records (and the stand-in's own). */
  state: StandinState;
  /** Every other account that has called, by its subject. */
  accounts: Map<string, AccountState>;
  requests: RecordedRequest[];
  /** Answers requests as the service would, in process. */
  fetch: typeof fetch;
  /** Sets the fault of one method and path ("GET", "/api/me/preferences"). */
  fault(method: string, path: string, fault: Fault): void;
  clearFaults(): void;
  /** Fresh state, no other accounts, no faults, an empty request log. */
  reset(): void;
  /** Serves the stand-in on 127.0.0.1 (a free port unless one is given). */
  listen(port?: number): Promise<Listening>;
}

class DroppedConnection extends Error {}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

type Env = { Bindings: Partial<HttpBindings>; Variables: { body: unknown; requestId: string } };

function envelope(c: Context<Env>, status: number, code: string, message: string, extra: object = {}) {
  return c.json({ error: { code, message, ...extra } }, status as 400);
}

function issuesOf(error: z.ZodError) {
  return error.issues.map((issue) => ({
    path: issue.path.filter((p): p is string | number => typeof p !== "symbol"),
    code: issue.code,
    message: issue.message,
  }));
}

export interface ServiceStandinOptions {
  /** Face models to serve and list in the model manifest (a local build's stand-in models). */
  servedModels?: ServedModel[];
}

export function createServiceStandin(options: ServiceStandinOptions = {}): ServiceStandin {
  const requests: RecordedRequest[] = [];
  const faults = new Map<string, Fault & { used: number }>();
  let requestCounter = 0;
  const standin = { state: freshState(), accounts: new Map(), requests } as ServiceStandin;
  // The account of the request being answered; none outside the bearer's paths.
  const answering = new AsyncLocalStorage<AccountState>();
  const account = (): AccountState => answering.getStore() ?? standin.state;
  const accountOf = (bearer: string): AccountState | null => {
    if (bearer === standin.state.token) return standin.state;
    const named = standinIdTokenAccount(bearer);
    if (named === null) return null;
    if (named.sub === PHOTOGRAPHER_ID) return standin.state;
    let found = standin.accounts.get(named.sub);
    if (found === undefined) {
      found = newAccountState(named.sub, named.email);
      standin.accounts.set(named.sub, found);
    }
    return found;
  };

  const app = new Hono<Env>();
  app.use(
    "*",
    // The requesting origin is echoed with credentials allowed: a beacon is
    // sent in credentials mode, which a bare "*" would fail.
    cors({
      origin: (origin) => origin || "*",
      credentials: true,
      allowMethods: ["GET", "POST", "PUT", "PATCH", "DELETE"],
      allowHeaders: ["Authorization", "Content-Type", "Accept"],
      exposeHeaders: ["x-request-id"],
    }),
  );

  // Request id, request log and body reading, for every request.
  app.use("*", async (c, next) => {
    requestCounter += 1;
    const requestId = `standin-req-${requestCounter}`;
    c.set("requestId", requestId);
    const text = await c.req.text();
    let body: unknown = undefined;
    if (text !== "") {
      try {
        body = JSON.parse(text);
      } catch {
        body = text;
      }
    }
    c.set("body", body);
    const url = new URL(c.req.url);
    const headers: Record<string, string> = {};
    c.req.raw.headers.forEach((value, name) => {
      headers[name.toLowerCase()] = value;
    });
    requests.push({
      method: c.req.method,
      url: url.toString(),
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers,
      body,
      requestId,
    });
    await next();
    if (!c.res.headers.has("x-request-id") && c.get("requestId") !== "") c.header("x-request-id", requestId);
  });

  // Faults by method and path.
  app.use("*", async (c, next) => {
    const fault = faults.get(`${c.req.method} ${new URL(c.req.url).pathname}`);
    if (fault === undefined || (fault.times !== undefined && fault.used >= fault.times)) return next();
    fault.used += 1;
    if (fault.delayMs !== undefined) await sleep(fault.delayMs);
    if (fault.drop === true) {
      const socket = c.env?.incoming?.socket;
      if (socket !== undefined) {
        socket.destroy();
        return new Response(null, { status: 500 });
      }
      throw new DroppedConnection();
    }
    if (fault.status === undefined) return next();
    const headers = new Headers();
    const requestId = fault.requestId === undefined ? c.get("requestId") : fault.requestId;
    if (requestId !== null) headers.set("x-request-id", requestId);
    c.set("requestId", requestId ?? "");
    let payload: BodyInit | null = null;
    if (fault.envelope !== undefined) {
      payload = JSON.stringify({ error: fault.envelope });
      headers.set("content-type", "application/json");
    } else if (typeof fault.body === "string") {
      payload = fault.body;
      headers.set("content-type", fault.contentType ?? "text/plain; charset=utf-8");
    } else if (fault.body !== undefined) {
      payload = JSON.stringify(fault.body);
      headers.set("content-type", fault.contentType ?? "application/json");
    }
    if (fault.contentType !== undefined) headers.set("content-type", fault.contentType);
    if ([204, 205, 304].includes(fault.status)) payload = null;
    headers.set("access-control-allow-origin", c.req.header("origin") || "*");
    headers.set("access-control-allow-credentials", "true");
    headers.set("access-control-expose-headers", "x-request-id");
    return new Response(payload, { status: fault.status, headers });
  });

  // The service's privacy page on its web origin, which the sign-in footer
  // opens in the system browser: a page of its own, so the link leads
  // somewhere in a local build.
  app.get("/privacy", (c) =>
    c.html(
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Privacy Policy</title></head>" +
        "<body><h1>Privacy Policy</h1><p>This is the local stand-in service: it keeps no data beyond this run.</p></body></html>",
    ),
  );

  // The service's bearer check: every path but the anonymous log path. The
  // fixed session's token, or an ID token of the identity stand-in's pool;
  // the paths behind it answer from that account's records.
  app.use("/api/*", async (c, next) => {
    if (new URL(c.req.url).pathname === "/api/client-logs/anon") return next();
    const authorization = c.req.header("authorization") ?? "";
    const bearer = authorization.startsWith("Bearer ") ? authorization.slice("Bearer ".length) : "";
    const signedIn = accountOf(bearer);
    if (signedIn === null) return envelope(c, 401, "AUTH_ERROR", "Authentication required");
    return answering.run(signedIn, next);
  });

  function parseBody<S extends z.ZodType>(c: Context<Env>, schema: S): z.output<S> | Response {
    const parsed = schema.safeParse(c.get("body"));
    if (parsed.success) return parsed.data;
    return envelope(c, 400, "VALIDATION_ERROR", "Request body is invalid", { issues: issuesOf(parsed.error) });
  }

  app.get("/api/me/preferences", (c) => c.json({ data: account().preferences }));
  app.patch("/api/me/preferences", (c) => {
    const body = parseBody(c, preferencesPatchBody);
    if (body instanceof Response) return body;
    account().preferences = { ...account().preferences, ...body, updatedAt: new Date().toISOString() };
    return c.json({ data: account().preferences });
  });

  for (const path of ["/api/client-logs", "/api/client-logs/anon"]) {
    app.post(path, (c) => {
      const batch = parseBody(c, clientLogBatchBody);
      if (batch instanceof Response) return batch;
      standin.state.logBatches.push({
        anonymous: path.endsWith("/anon"),
        authorization: c.req.header("authorization"),
        batch,
      });
      return c.json({ data: { accepted: batch.records.length } }, 202);
    });
  }

  app.get("/api/engagements/:engagementId/roster", (c) => {
    const roster = account().rosters.get(c.req.param("engagementId"));
    if (roster === undefined) return envelope(c, 404, "NOT_FOUND", "Engagement not found");
    return c.json({ data: roster });
  });

  registerUpdateStatus(app, standin);
  registerPricingRoutes(app, account);
  registerWorkspaceRoutes(app, account);
  registerSchoolRoutes(app, account);
  registerOnboardingRoutes(app, account, options.servedModels);
  registerEnrollmentRoutes(app, account);
  registerEarningsRoutes(app, account);
  registerOrderRoutes(app, account);

  app.notFound((c) => envelope(c, 404, "NOT_FOUND", `No route for ${c.req.method} ${new URL(c.req.url).pathname}`));
  app.onError((error, c) => {
    if (error instanceof DroppedConnection) throw error;
    return envelope(c, 500, "INTERNAL_ERROR", "Stand-in failure");
  });

  standin.app = app as unknown as ServiceStandin["app"];

  standin.fetch = async (input, init) => {
    const base = typeof window !== "undefined" ? window.location.href : "http://127.0.0.1/";
    const url = new URL(input instanceof Request ? input.url : String(input), base);
    // The caller's signal may come from another realm (jsdom): watch it here
    // rather than hand it to this realm's Request.
    const signal = init?.signal ?? undefined;
    const { signal: _omit, ...rest } = init ?? {};
    const request = new Request(url, rest);
    const aborted = () => new DOMException("This operation was aborted", "AbortError");
    if (signal?.aborted) throw aborted();
    const answer = (async () => {
      try {
        return await app.fetch(request, {});
      } catch (error) {
        if (error instanceof DroppedConnection) throw new TypeError("fetch failed");
        throw error;
      }
    })();
    if (signal === undefined) return answer;
    return new Promise<Response>((resolve, reject) => {
      const onAbort = () => reject(aborted());
      signal.addEventListener("abort", onAbort, { once: true });
      answer.then(resolve, reject).finally(() => signal.removeEventListener("abort", onAbort));
    });
  };

  standin.fault = (method, path, fault) => {
    faults.set(`${method.toUpperCase()} ${path}`, { ...fault, used: 0 });
  };
  standin.clearFaults = () => faults.clear();
  standin.reset = () => {
    standin.state = freshState();
    standin.accounts.clear();
    requests.length = 0;
    faults.clear();
  };
  standin.listen = (port = 0) => listenOnLoopback(app.fetch, port);
  return standin;
}
