import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { z } from "zod";

import { createServiceStandin, type ServiceStandin } from "../../../tests/standins/service";
import { ENGAGEMENT_ID, envelopeFixtures, STANDIN_TOKEN } from "../../../tests/standins/fixtures";
import { apiPath, createApiClient, renderIssuePath } from "./client";
import { ApiError, apiErrorDetails, apiRequestId, AppError, isApiError } from "./errors";
import { fetchEngagementRoster } from "./roster";
import { ignoredBody } from "./schemas";

let standin: ServiceStandin;

beforeEach(() => {
  standin = createServiceStandin();
  vi.stubGlobal("fetch", standin.fetch);
});
afterEach(() => vi.unstubAllGlobals());

const BASE = "http://service.test";
const signedIn = () => createApiClient({ baseUrl: BASE, getToken: async () => STANDIN_TOKEN });
const anything = z.unknown();

async function failure(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected the call to fail");
}

describe("answers", () => {
  it("gives a 204 answer to a DELETE the empty object", async () => {
    standin.fault("DELETE", "/api/things/1", { status: 204 });
    const result = await signedIn().delete("/api/things/1", z.object({}));
    expect(result).toEqual({ success: true, data: {}, status: 204 });
    expect(await signedIn().delete("/api/things/1", ignoredBody)).toMatchObject({ data: undefined });
  });

  it("turns a 502 with an HTML body into HTTP_502 with the request id", async () => {
    standin.fault("GET", "/api/me/preferences", {
      status: 502,
      body: "<html><body>Bad gateway</body></html>",
      contentType: "text/html",
      requestId: "edge-7f3a",
    });
    const error = await failure(signedIn().get("/api/me/preferences", anything));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({
      name: "ApiError",
      code: "HTTP_502",
      message: "Request failed with status 502",
      status: 502,
      statusCode: 502,
      requestId: "edge-7f3a",
    });
    expect(apiRequestId(error)).toBe("edge-7f3a");
  });

  it("reads the envelope of a conflict and its typed details", async () => {
    standin.fault("POST", "/api/engagements", { status: 409, envelope: envelopeFixtures.overlap.error });
    const error = await failure(signedIn().post("/api/engagements", anything, { schoolId: "s" }));
    expect(isApiError(error)).toBe(true);
    expect(isApiError(error, "CONFLICT", "ENGAGEMENT_SCHEDULE_OVERLAP")).toBe(true);
    expect(isApiError(error, "CONFLICT")).toBe(false);
    expect(error).toMatchObject({ status: 409, message: "The dates overlap another engagement" });
    expect(apiErrorDetails(error, "ENGAGEMENT_SCHEDULE_OVERLAP")).toEqual({
      conflictingEngagementId: "1f2e3d4c-5b6a-4978-8a6b-5c4d3e2f1a0b",
    });
    expect(apiErrorDetails(error, "INVALID_STATE")).toBeUndefined();

    standin.fault("POST", "/api/engagements", {
      status: 409,
      envelope: { code: "ENGAGEMENT_SCHEDULE_OVERLAP", message: "Overlap", details: { conflictingEngagementId: 42 } },
    });
    const wrongShape = await failure(signedIn().post("/api/engagements", anything, {}));
    expect(apiErrorDetails(wrongShape, "ENGAGEMENT_SCHEDULE_OVERLAP")).toBeUndefined();
    expect(wrongShape).toMatchObject({ code: "ENGAGEMENT_SCHEDULE_OVERLAP", details: { conflictingEngagementId: 42 } });
  });

  it("keeps a code outside the known list and the envelope's issues", async () => {
    standin.fault("GET", "/api/x", {
      status: 422,
      envelope: { code: "BRAND_NEW_CODE", message: "New", issues: [{ path: ["a", 1], code: "c", message: "m" }] },
    });
    const error = (await failure(signedIn().get("/api/x", anything))) as ApiError;
    expect(error.code).toBe("BRAND_NEW_CODE");
    expect(error.toResponseBody()).toEqual({
      error: { code: "BRAND_NEW_CODE", message: "New", issues: [{ path: ["a", 1], code: "c", message: "m" }] },
    });
  });

  it.each([
    ["an empty header", ""],
    ["no header", null],
  ])("gives no request id for %s", async (_name, requestId) => {
    standin.fault("GET", "/api/x", { status: 500, envelope: { code: "INTERNAL_ERROR", message: "x" }, requestId });
    const error = await failure(signedIn().get("/api/x", anything));
    expect((error as ApiError).requestId).toBeUndefined();
    expect(apiRequestId(error)).toBeUndefined();
  });

  it("refuses a success whose body lacks a required field as a contract mismatch", async () => {
    standin.fault("GET", "/api/me/preferences", { status: 200, body: { data: [{ lastName: "X" }] }, requestId: "r-1" });
    const schema = z.object({ data: z.array(z.object({ firstName: z.string(), lastName: z.string() })) });
    const error = (await failure(signedIn().get("/api/me/preferences", schema))) as ApiError;
    expect(error).toBeInstanceOf(ApiError);
    expect(error.code).toBe("RESPONSE_CONTRACT_MISMATCH");
    expect(error.status).toBe(200);
    expect(error.requestId).toBe("r-1");
    expect(error.message).toBe("Response did not match the expected contract at $.data.0.firstName (invalid_type)");
    expect(error.details).toEqual({
      issueCount: 1,
      issues: [{ path: ["data", 0, "firstName"], code: "invalid_type", message: expect.any(String) }],
      firstIssuePath: "$.data.0.firstName",
    });
  });

  it("fails a roster whose classroom begins with = as a contract mismatch", async () => {
    const roster = standin.state.rosters.get(ENGAGEMENT_ID)!;
    (roster[1] as { classroom: string }).classroom = "=HYPERLINK(1)";
    const error = (await failure(fetchEngagementRoster(signedIn(), ENGAGEMENT_ID))) as ApiError;
    expect(error.code).toBe("RESPONSE_CONTRACT_MISMATCH");
    expect(error.message).toBe("Response did not match the expected contract at $.data.1.classroom (custom)");
    expect((error.details as { issues: Array<{ message: string }> }).issues[0]!.message).toBe(
      "Must not begin with =, +, -, or @",
    );
  });

  it("reads the roster and fills in the record version", async () => {
    const students = await fetchEngagementRoster(signedIn(), ENGAGEMENT_ID);
    expect(students.map((s) => [s.firstName, s._v])).toEqual([
      ["Amara", 1],
      ["Léo", 1],
    ]);
  });

  it("reads a text answer as text and rejects broken JSON with the parse error", async () => {
    standin.fault("GET", "/api/text", { status: 200, body: "plain words" });
    expect((await signedIn().get("/api/text", z.string())).data).toBe("plain words");

    standin.fault("GET", "/api/broken", { status: 200, body: "{not json", contentType: "application/json" });
    const error = await failure(signedIn().get("/api/broken", anything));
    expect(error).toBeInstanceOf(SyntaxError);
    expect(error).not.toBeInstanceOf(ApiError);
  });

  it("rejects a dropped connection and a cancellation with the platform's errors", async () => {
    standin.fault("GET", "/api/me/preferences", { drop: true });
    expect(await failure(signedIn().get("/api/me/preferences", anything))).toBeInstanceOf(TypeError);

    standin.fault("GET", "/api/me/preferences", { delayMs: 5_000 });
    const controller = new AbortController();
    const pending = signedIn().get("/api/me/preferences", anything, { signal: controller.signal });
    controller.abort();
    expect(await failure(pending)).toMatchObject({ name: "AbortError" });
  });

  it("goes without a token to the service's authentication error", async () => {
    const error = await failure(createApiClient({ baseUrl: BASE }).get("/api/me/preferences", anything));
    expect(error).toMatchObject({ status: 401, code: "AUTH_ERROR" });
    expect(standin.requests[0]!.headers.authorization).toBeUndefined();
  });
});

describe("requests", () => {
  it("sends the headers in order, the token last and asked for each request", async () => {
    let asked = 0;
    const client = createApiClient({
      baseUrl: BASE,
      headers: { "X-App": "config", Accept: "text/plain" },
      getToken: async () => `${STANDIN_TOKEN}${++asked > 2 ? "-late" : ""}`,
    });
    await client.get("/api/me/preferences", anything, { headers: { "X-App": "call", authorization: "Bearer forged" } });
    await client.patch("/api/me/preferences", anything, { shareImprovementLogs: false });
    expect(asked).toBe(2);
    const [get, patch] = standin.requests;
    expect(get!.headers).toMatchObject({
      "content-type": "application/json",
      accept: "text/plain",
      "x-app": "call",
      authorization: `Bearer ${STANDIN_TOKEN}`,
    });
    expect(get!.body).toBeUndefined();
    expect(patch!.body).toEqual({ shareImprovementLogs: false });
    expect(standin.state.preferences.shareImprovementLogs).toBe(false);
  });

  it.each([
    ["no base, no params", "", "/api/a", undefined, "http://localhost:3000/api/a"],
    ["no base, params encoded", "", "/api/a", { q: "two words&more", n: 3, skip: undefined }, "http://localhost:3000/api/a?q=two+words%26more&n=3"],
    ["base path replaced by an absolute path", "http://service.test/v1/", "/api/a", { page: 2 }, "http://service.test/api/a?page=2"],
    ["a param replaces one of the path", "http://service.test", "/api/a?page=1&size=5", { page: 2 }, "http://service.test/api/a?page=2&size=5"],
  ])("builds the URL: %s", async (_name, baseUrl, path, params, url) => {
    standin.fault("GET", "/api/a", { status: 200, body: {} });
    await createApiClient({ baseUrl }).get(path, anything, { params });
    expect(standin.requests[0]!.url).toBe(url);
  });

  it("encodes the ids placed into a path", async () => {
    expect(apiPath`/api/engagements/${"a/../b?c#d"}/roster`).toBe("/api/engagements/a%2F..%2Fb%3Fc%23d/roster");
    const error = await failure(fetchEngagementRoster(signedIn(), "../../me/preferences"));
    expect(error).toMatchObject({ status: 404, code: "NOT_FOUND" });
    expect(standin.requests.map((r) => r.path)).toEqual(["/api/engagements/..%2F..%2Fme%2Fpreferences/roster"]);
  });

  // The photographer's token goes to the service's origin only (the page's
  // own origin when there is no base), whatever the path names.
  it.each([
    ["the base's origin", BASE, "/api/me/preferences", true],
    ["the base's origin under its path", `${BASE}/v1/`, "api/me/preferences", true],
    ["an absolute URL elsewhere", BASE, "https://storage.test/photo.jpg", false],
    ["a scheme-relative path", BASE, "//storage.test/api/x", false],
    ["another port of the same host", BASE, "http://service.test:8443/api/x", false],
    ["the page's origin without a base", "", "/api/me/preferences", true],
    ["elsewhere without a base", "", "https://storage.test/photo.jpg", false],
  ])("sends the token to %s: %s", async (_name, baseUrl, path, sent) => {
    const client = createApiClient({ baseUrl, getToken: async () => STANDIN_TOKEN });
    await client.get(path, anything).catch(() => undefined);
    await client.fetchRaw(path);
    expect(standin.requests).toHaveLength(2);
    for (const request of standin.requests) {
      expect(request.headers.authorization).toBe(sent ? `Bearer ${STANDIN_TOKEN}` : undefined);
    }
  });

  it("hands back the raw response of fetchRaw unread and unchecked", async () => {
    standin.fault("GET", "/api/export.csv", { status: 500, body: "a,b", contentType: "text/csv" });
    const response = await signedIn().fetchRaw("/api/export.csv", { params: { probe: 1 } });
    expect(response.status).toBe(500);
    expect(response.bodyUsed).toBe(false);
    expect(await response.text()).toBe("a,b");
    const request = standin.requests[0]!;
    expect(request.query).toEqual({ probe: "1" });
    expect(request.headers["content-type"]).toBeUndefined();
    expect(request.headers.accept).toBeUndefined();
  });
});

describe("errors and paths", () => {
  it.each([
    [["data", 0, "first name"], "$.data.0.*"],
    [[], "$"],
    [["ok_key", "$x", "a-b", "1abc", "-x", "a".repeat(64), "a".repeat(65)], `$.ok_key.$x.a-b.*.*.${"a".repeat(64)}.*`],
    [[1, 2, 3, 4, 5, 6, 7, 8], "$.1.2.3.4.5.6.7.8"],
    [[1, 2, 3, 4, 5, 6, 7, 8, 9], "$.1.2.3.4.5.6.7.8...."],
    [["a", Symbol("s"), "b"], "$.a.b"],
  ] as Array<[PropertyKey[], string]>)("renders the issue path %j as %s", (path, rendered) => {
    expect(renderIssuePath(path)).toBe(rendered);
  });

  it("gives the envelope of an AppError, leaving out empty issues", () => {
    expect(new AppError("m", "CONFLICT", 409, undefined, []).toResponseBody()).toEqual({
      error: { code: "CONFLICT", message: "m" },
    });
    expect(new AppError("m", "X", 400, { a: 1 }).toResponseBody()).toEqual({
      error: { code: "X", message: "m", details: { a: 1 } },
    });
    const error = new ApiError("m", 418);
    expect([error.code, error.name, error instanceof AppError]).toEqual(["HTTP_418", "ApiError", true]);
  });
});
