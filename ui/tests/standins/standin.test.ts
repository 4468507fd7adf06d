// The stand-in itself: its fixtures against the interface's schemas, the
// bodies it refuses, and the same answers in process and over loopback.
import { createHash } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { errorEnvelopeSchema, preferencesRecordSchema, rosterResponseSchema } from "@lumenfold/api-client";
import { afterEach, describe, expect, it } from "vitest";
import type { z } from "zod";

import { isOnboardingComplete, photographerProfileSchema } from "@lumenfold/workspace-ui";

import { engagementDetailResponseSchema, engagementListResponseSchema } from "../../apps/photographer/src/features/engagements/engagement-record";
import { modelManifestSchema } from "../../apps/photographer/src/features/onboarding/model-install-state";
import { ENGAGEMENT_ID, envelopeFixtures, PHOTOGRAPHER_ID, preferencesFixture, rosterFixture, SEEDED_PHOTOGRAPHER_EMAIL, STANDIN_TOKEN } from "./fixtures";
import { loadServedModels, modelManifestFixture } from "./onboarding-routes";
import { createIdentityStandin, type IdentityStandin } from "./identity";
import { serviceFront } from "./local-standins";
import { STANDIN_CLIENT_ID, STANDIN_POOL_ID, unsignedJwt } from "./pool";
import { createServiceStandin } from "./service";
import { engagementsFixture, newProfileFixture, profileFixture, shootDayRollupsFixture } from "./workspace-fixtures";

const auth = { Authorization: `Bearer ${STANDIN_TOKEN}`, "Content-Type": "application/json" };

function validBatch() {
  return {
    source: "photographer-desktop",
    appVersion: "0.13.0",
    platform: "linux",
    sessionId: "sess-1",
    clientTimestamp: "2026-09-14T08:30:00.000Z",
    records: [{ level: "warn", tag: "api-client", message: "API query failed", occurredAt: "2026-09-14T08:29:00.000Z" }],
    droppedCount: 0,
  };
}

describe("fixtures", () => {
  it.each<[string, z.ZodType, unknown]>([
    ["roster", rosterResponseSchema, { data: rosterFixture() }],
    ["preferences", preferencesRecordSchema, preferencesFixture()],
    ["profile", photographerProfileSchema, profileFixture()],
    ["new photographer's profile", photographerProfileSchema, newProfileFixture()],
    ["model manifest", modelManifestSchema, modelManifestFixture()],
    ["engagement list", engagementListResponseSchema, { data: engagementsFixture() }],
    ["engagement detail", engagementDetailResponseSchema, { data: engagementsFixture()[0], shootDayRollups: shootDayRollupsFixture(ENGAGEMENT_ID) }],
    ...Object.entries(envelopeFixtures).map(([name, body]): [string, z.ZodType, unknown] => [
      `envelope ${name}`,
      errorEnvelopeSchema,
      body,
    ]),
  ])("the client accepts the %s fixture", (_name, schema, fixture) => {
    expect(schema.safeParse(fixture).error).toBeUndefined();
  });
});

describe("in process", () => {
  it.each<[string, unknown]>([
    ["an unknown field", { ...validBatch(), extra: 1 }],
    ["a context key outside the shipped set", { ...validBatch(), records: [{ ...validBatch().records[0], context: { email: "x" } }] }],
    ["an unknown level", { ...validBatch(), records: [{ ...validBatch().records[0], level: "info" }] }],
    ["no records", { ...validBatch(), records: [] }],
    ["a text body", "not json"],
  ])("refuses a log batch with %s", async (_name, body) => {
    const standin = createServiceStandin();
    const response = await standin.fetch("http://service.test/api/client-logs", {
      method: "POST",
      headers: auth,
      body: typeof body === "string" ? body : JSON.stringify(body),
    });
    expect(response.status).toBe(400);
    const envelope = errorEnvelopeSchema.parse(await response.json());
    expect(envelope.error.code).toBe("VALIDATION_ERROR");
    expect(standin.state.logBatches).toEqual([]);
  });

  it("keeps accepted batches, with and without a sign-in", async () => {
    const standin = createServiceStandin();
    const signedIn = await standin.fetch("http://service.test/api/client-logs", {
      method: "POST",
      headers: auth,
      body: JSON.stringify(validBatch()),
    });
    const anonymous = await standin.fetch("http://service.test/api/client-logs/anon", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(validBatch()),
    });
    const refused = await standin.fetch("http://service.test/api/client-logs", {
      method: "POST",
      body: JSON.stringify(validBatch()),
    });
    expect([signedIn.status, anonymous.status, refused.status]).toEqual([202, 202, 401]);
    expect(standin.state.logBatches.map((b) => b.anonymous)).toEqual([false, true]);
  });

  it("serves the privacy page the sign-in footer opens, without a sign-in", async () => {
    const page = await createServiceStandin().fetch("http://service.test/privacy");
    expect(page.status).toBe(200);
    expect(page.headers.get("content-type")).toContain("text/html");
    expect(await page.text()).toContain("<h1>Privacy Policy</h1>");
  });

  it("answers an unknown path with a 404 envelope and logs every request", async () => {
    const standin = createServiceStandin();
    const response = await standin.fetch("http://service.test/api/nowhere?x=1", { headers: auth });
    expect(response.status).toBe(404);
    expect(await response.json()).toEqual({ error: { code: "NOT_FOUND", message: "No route for GET /api/nowhere" } });
    expect(response.headers.get("x-request-id")).toBe("standin-req-1");
    expect(standin.requests).toMatchObject([{ method: "GET", path: "/api/nowhere", query: { x: "1" } }]);
  });

  it("answers a fault as often as asked, then the real answer; reset forgets everything", async () => {
    const standin = createServiceStandin();
    standin.fault("GET", "/api/me/preferences", { status: 500, times: 1 });
    const statuses = [];
    for (let i = 0; i < 2; i++) {
      statuses.push((await standin.fetch("http://service.test/api/me/preferences", { headers: auth })).status);
    }
    expect(statuses).toEqual([500, 200]);
    standin.state.token = "other";
    standin.reset();
    expect(standin.requests).toEqual([]);
    expect(standin.state.token).toBe(STANDIN_TOKEN);
  });

  it("lets a browser read the request id across origins", async () => {
    const standin = createServiceStandin();
    const preflight = await standin.fetch("http://service.test/api/me/preferences", {
      method: "OPTIONS",
      headers: {
        Origin: "http://127.0.0.1:5000",
        "Access-Control-Request-Method": "PATCH",
        "Access-Control-Request-Headers": "authorization,content-type",
      },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get("access-control-allow-headers")?.toLowerCase()).toContain("authorization");
    const answer = await standin.fetch("http://service.test/api/me/preferences", {
      headers: { ...auth, Origin: "http://127.0.0.1:5000" },
    });
    expect(answer.headers.get("access-control-expose-headers")).toBe("x-request-id");
  });
});

describe("on loopback", () => {
  let close: (() => Promise<void>) | undefined;
  afterEach(async () => {
    await close?.();
    close = undefined;
  });

  it("serves the same answers, delays and dropped connections over HTTP", async () => {
    const standin = createServiceStandin();
    const server = await standin.listen();
    close = server.close;
    expect(server.url).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);

    const ok = await fetch(`${server.url}/api/me/preferences`, { headers: auth });
    expect(ok.status).toBe(200);
    expect(preferencesRecordSchema.parse(((await ok.json()) as { data: unknown }).data).ownerType).toBe("photographer");

    standin.fault("GET", "/api/me/preferences", { status: 503, requestId: "edge-1", delayMs: 150 });
    const started = Date.now();
    const slow = await fetch(`${server.url}/api/me/preferences`, { headers: auth });
    expect(Date.now() - started).toBeGreaterThanOrEqual(140);
    expect([slow.status, slow.headers.get("x-request-id")]).toEqual([503, "edge-1"]);

    standin.fault("GET", "/api/me/preferences", { drop: true });
    await expect(fetch(`${server.url}/api/me/preferences`, { headers: auth })).rejects.toThrow(TypeError);
    expect(standin.requests).toHaveLength(3);
  });
});

describe("onboarding paths", () => {
  const PNG = "data:image/png;base64," + Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0]).toString("base64");
  const adoption = (signatureDataUrl: string) =>
    JSON.stringify({ signatureDataUrl, intentAttestationVersion: "adopted-2026-04", adoptedAuthorityEmail: "ines@studio.example" });

  it("records the current terms on a new photographer's profile", async () => {
    const standin = createServiceStandin();
    standin.state.profile = newProfileFixture();
    const answer = await standin.fetch("http://127.0.0.1/api/photographer/tos-acceptance", { method: "POST", headers: auth });
    const body = (await answer.json()) as { data: unknown };
    const profile = photographerProfileSchema.parse(body.data);
    expect(profile.tosAcceptance?.version).toBe("tos-2026-05");
  });

  it.each<[string, (p: Record<string, unknown>) => Record<string, unknown>, string, number, string | null]>([
    ["without a signing authority", (p) => p, PNG, 409, "SIGNING_AUTHORITY_REQUIRED"],
    ["with an image that is not a PNG", (p) => ({ ...p, signingAuthority: { name: "Inés Moreau", title: "Owner" } }), "data:image/png;base64,R0lGODlh", 400, "VALIDATION_ERROR"],
    ["with a PNG and a signing authority", (p) => ({ ...p, signingAuthority: { name: "Inés Moreau", title: "Owner" } }), PNG, 200, null],
  ])("answers an adoption %s", async (_name, shape, dataUrl, status, code) => {
    const standin = createServiceStandin();
    standin.state.profile = shape(profileFixture());
    const answer = await standin.fetch("http://127.0.0.1/api/photographer/signature", { method: "POST", headers: auth, body: adoption(dataUrl) });
    expect(answer.status).toBe(status);
    const body = (await answer.json()) as { data?: unknown; error?: { code: string } };
    if (code !== null) return expect(body.error?.code).toBe(code);
    const profile = photographerProfileSchema.parse(body.data);
    expect(profile.signatureAdoption?.adoptedAuthorityName).toBe("Inés Moreau");
    expect(standin.state.adoptedSignatures).toHaveLength(1);
  });
});

describe("served face models", () => {
  it("lists the files of a build's stand-in models with their digests and serves them without a bearer", async () => {
    const dir = mkdtempSync(join(tmpdir(), "standin-models-"));
    try {
      const files = { "centerface.onnx": Buffer.from("detector bytes"), "open_closed_eye.onnx": Buffer.from([0, 1, 2, 255]) };
      for (const [name, data] of Object.entries(files)) writeFileSync(join(dir, name), data);
      writeFileSync(join(dir, "models.json"), JSON.stringify([
        { id: "centerface", localFilename: "centerface.onnx", sha256: "not read", bytes: 0 },
        { id: "eye_state", localFilename: "open_closed_eye.onnx" },
      ]));
      const standin = createServiceStandin({ servedModels: loadServedModels(dir) });
      const answer = await standin.fetch("http://127.0.0.1:8787/api/photographer/model-manifest", { headers: auth });
      const manifest = modelManifestSchema.parse(((await answer.json()) as { data: unknown }).data);
      expect(manifest.models.map((m) => [m.id, m.localFilename, m.bytes, m.downloadUrl])).toEqual([
        ["centerface", "centerface.onnx", 14, "http://127.0.0.1:8787/object-storage/models/centerface.onnx"],
        ["eye_state", "open_closed_eye.onnx", 4, "http://127.0.0.1:8787/object-storage/models/open_closed_eye.onnx"],
      ]);
      expect(manifest.totalBytes).toBe(18);
      for (const model of manifest.models) {
        const file = await standin.fetch(model.downloadUrl);
        const data = Buffer.from(await file.arrayBuffer());
        expect([file.status, createHash("sha256").update(data).digest("hex")]).toEqual([200, model.sha256]);
        expect(data.equals(files[model.localFilename as keyof typeof files])).toBe(true);
      }
      expect((await standin.fetch("http://127.0.0.1:8787/object-storage/models/expression.onnx")).status).toBe(404);
      expect(() => loadServedModels(join(dir, "absent"))).toThrow();
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("keeps the manifest fixture when no models are served", async () => {
    const standin = createServiceStandin();
    const answer = await standin.fetch("http://127.0.0.1/api/photographer/model-manifest", { headers: auth });
    expect(((await answer.json()) as { data: unknown }).data).toEqual(modelManifestFixture());
    expect((await standin.fetch("http://127.0.0.1/object-storage/models/centerface.onnx")).status).toBe(404);
  });
});

describe("the local pair", () => {
  const pool = (identity: IdentityStandin, operation: string, body: object) =>
    identity.fetch("http://identity.test/", {
      method: "POST",
      headers: { "x-amz-target": `AWSCognitoIdentityProviderService.${operation}`, "content-type": "application/x-amz-json-1.1" },
      body: JSON.stringify(body),
    }).then((r) => r.json() as Promise<Record<string, any>>);

  /** A magic-link sign-in through the pool's calls; its tokens. */
  async function signInTo(identity: IdentityStandin, email = "new@example.com") {
    const started = await pool(identity, "InitiateAuth", { AuthFlow: "CUSTOM_AUTH", AuthParameters: { USERNAME: email } });
    const asked = await pool(identity, "RespondToAuthChallenge", { Session: started.Session, ChallengeResponses: { ANSWER: "photographer-login" } });
    const token = identity.mailed.at(-1)!.token;
    const done = await pool(identity, "RespondToAuthChallenge", { Session: asked.Session, ChallengeResponses: { ANSWER: token }, ClientMetadata: { mode: "complete" } });
    return done.AuthenticationResult as { IdToken: string; AccessToken: string; RefreshToken: string };
  }

  it("accepts the identity stand-in's ID tokens as bearers and nothing like them", async () => {
    const identity = createIdentityStandin();
    const front = serviceFront(identity, createServiceStandin());
    const { IdToken: idToken, AccessToken: accessToken } = await signInTo(identity);

    const now = Math.floor(Date.now() / 1000);
    const claims = { sub: "s-1", iss: `http://127.0.0.1:1/${STANDIN_POOL_ID}`, aud: STANDIN_CLIENT_ID, token_use: "id", exp: now + 60 };
    const cases: [string, string, number][] = [
      ["an ID token from a sign-in", idToken, 200],
      ["the fixed session's token", STANDIN_TOKEN, 200],
      ["the access token of that sign-in", accessToken, 401],
      ["an expired ID token", unsignedJwt({ ...claims, exp: now - 1 }), 401],
      ["another client's ID token", unsignedJwt({ ...claims, aud: "other-client" }), 401],
      ["another pool's ID token", unsignedJwt({ ...claims, iss: "http://127.0.0.1:1/us-east-1_other" }), 401],
      ["an ID token without a subject", unsignedJwt({ ...claims, sub: "" }), 401],
      ["a payload that is not JSON", `${STANDIN_TOKEN.split(".")[0]}.bm90IGpzb24.`, 401],
      ["no token", "", 401],
    ];
    const statuses = [];
    for (const [, bearer] of cases) {
      statuses.push((await front.request("/api/me/preferences", { headers: { Authorization: `Bearer ${bearer}` } })).status);
    }
    expect(statuses).toEqual(cases.map(([, , status]) => status));
  });

  it("refreshes only a refresh token it issued and still knows, for its own client", async () => {
    const identity = createIdentityStandin();
    const front = serviceFront(identity, createServiceStandin());
    const { RefreshToken: refreshToken, IdToken: signedInToken } = await signInTo(identity);
    const revoked = (await signInTo(identity)).RefreshToken;
    await pool(identity, "RevokeToken", { Token: revoked, ClientId: STANDIN_CLIENT_ID });
    const cases: [string, string, object, string | undefined][] = [
      ["the refresh call", "GetTokensFromRefreshToken", { ClientId: STANDIN_CLIENT_ID, RefreshToken: refreshToken }, undefined],
      ["the older refresh flow", "InitiateAuth", { AuthFlow: "REFRESH_TOKEN_AUTH", ClientId: STANDIN_CLIENT_ID, AuthParameters: { REFRESH_TOKEN: refreshToken } }, undefined],
      ["another client", "GetTokensFromRefreshToken", { ClientId: "other-client", RefreshToken: refreshToken }, "ResourceNotFoundException"],
      ["no client", "GetTokensFromRefreshToken", { RefreshToken: refreshToken }, "ResourceNotFoundException"],
      ["a refresh token it never issued", "GetTokensFromRefreshToken", { ClientId: STANDIN_CLIENT_ID, RefreshToken: "standin-refresh-token" }, "NotAuthorizedException"],
      ["a revoked refresh token", "GetTokensFromRefreshToken", { ClientId: STANDIN_CLIENT_ID, RefreshToken: revoked }, "NotAuthorizedException"],
      ["the ID token in its place", "GetTokensFromRefreshToken", { ClientId: STANDIN_CLIENT_ID, RefreshToken: signedInToken }, "NotAuthorizedException"],
    ];
    for (const [what, operation, body, refusal] of cases) {
      const answer = await pool(identity, operation, body);
      if (refusal !== undefined) {
        expect(answer.__type, what).toBe(refusal);
        continue;
      }
      const result = answer.AuthenticationResult as Record<string, unknown>;
      expect(result, what).toMatchObject({ ExpiresIn: 3600, TokenType: "Bearer" });
      // No rotation: the client keeps the refresh token it has.
      expect(result.RefreshToken, what).toBeUndefined();
      const claims = JSON.parse(Buffer.from(String(result.AccessToken).split(".")[1]!, "base64url").toString());
      expect(claims, what).toMatchObject({ token_use: "access", client_id: STANDIN_CLIENT_ID, iat: expect.any(Number) });
      const bearer = { Authorization: `Bearer ${String(result.IdToken)}` };
      expect((await front.request("/api/me/preferences", { headers: bearer })).status, what).toBe(200);
    }
  });

  const subjectOf = (idToken: string) => JSON.parse(Buffer.from(idToken.split(".")[1]!, "base64url").toString()).sub as string;

  it("signs the seeded address in to the seeded photographer and every other address to a user of its own", async () => {
    const identity = createIdentityStandin();
    const seeded = subjectOf((await signInTo(identity, SEEDED_PHOTOGRAPHER_EMAIL)).IdToken);
    const ana = subjectOf((await signInTo(identity, "ana@example.com")).IdToken);
    const anaAgain = subjectOf((await signInTo(identity, "Ana@Example.com")).IdToken);
    const ben = subjectOf((await signInTo(identity, "ben@example.com")).IdToken);
    expect(seeded).toBe(PHOTOGRAPHER_ID);
    expect(anaAgain).toBe(ana);
    expect(new Set([seeded, ana, ben]).size).toBe(3);
    identity.reset();
    expect(subjectOf((await signInTo(identity, SEEDED_PHOTOGRAPHER_EMAIL)).IdToken)).toBe(PHOTOGRAPHER_ID);
  });

  it("gives a new address its own empty profile and keeps the seeded photographer's for its address", async () => {
    const identity = createIdentityStandin();
    const service = createServiceStandin();
    const front = serviceFront(identity, service);
    const get = async (idToken: string, path: string) =>
      ((await (await front.request(path, { headers: { Authorization: `Bearer ${idToken}` } })).json()) as { data: any }).data;

    const seededToken = (await signInTo(identity, SEEDED_PHOTOGRAPHER_EMAIL)).IdToken;
    const seeded = photographerProfileSchema.parse(await get(seededToken, "/api/photographer/profile"));
    expect([seeded.firstName, seeded.photographerId, isOnboardingComplete(seeded)]).toEqual(["Inés", PHOTOGRAPHER_ID, true]);

    const anaToken = (await signInTo(identity, "ana@example.com")).IdToken;
    const fresh = photographerProfileSchema.parse(await get(anaToken, "/api/photographer/profile"));
    expect(fresh).toMatchObject({ photographerId: subjectOf(anaToken), contactEmail: "ana@example.com", firstName: "", lastName: "", businessName: "" });
    expect(isOnboardingComplete(fresh)).toBe(false);
    expect([fresh.slug, fresh.homeTimezone, fresh.tosAcceptance, fresh.legalBusinessName]).not.toContain(seeded.slug);
    expect([fresh.homeTimezone, fresh.tosAcceptance, fresh.legalBusinessName]).toEqual([undefined, undefined, undefined]);
    expect(await get(anaToken, "/api/photographer/engagements")).toEqual([]);
    expect(await get(anaToken, "/api/photographer/schools")).toEqual([]);
    expect(await get(anaToken, "/api/dpas")).toEqual([]);
    expect(await get(anaToken, "/api/me/preferences")).toMatchObject({ ownerId: subjectOf(anaToken) });
    for (const path of [`/api/engagements/${ENGAGEMENT_ID}/roster`, `/api/photographer/engagements/${ENGAGEMENT_ID}/enrollments`]) {
      expect((await front.request(path, { headers: { Authorization: `Bearer ${anaToken}` } })).status, path).toBe(404);
    }
  });

  it("keeps what one account changes away from every other account", async () => {
    const identity = createIdentityStandin();
    const service = createServiceStandin();
    const front = serviceFront(identity, service);
    const call = async (idToken: string, method: string, path: string, body?: unknown) => {
      const answer = await front.request(path, {
        method,
        headers: { Authorization: `Bearer ${idToken}`, "Content-Type": "application/json" },
        ...(body === undefined ? {} : { body: JSON.stringify(body) }),
      });
      return ((await answer.json()) as { data: any }).data;
    };
    const ana = (await signInTo(identity, "ana@example.com")).IdToken;
    await call(ana, "PUT", "/api/photographer/profile", { firstName: "Ana", lastName: "Ruiz", businessName: "Ruiz Studio" });
    const terms = await call(ana, "POST", "/api/photographer/tos-acceptance");
    await call(ana, "PATCH", "/api/me/preferences", { commercialMarketingOptIn: true });
    const school = { name: "Birch Hill", address: "1 Birch Rd", city: "Springfield", state: "IL", zipCode: "62704", contacts: [] };
    await call(ana, "POST", "/api/photographer/schools", { clientRequestId: crypto.randomUUID(), ...school });
    expect(terms.tosAcceptance.acceptedAuthorityEmail).toBe("ana@example.com");

    const ben = (await signInTo(identity, "ben@example.com")).IdToken;
    expect(await call(ben, "GET", "/api/photographer/profile")).toMatchObject({ firstName: "", businessName: "", contactEmail: "ben@example.com" });
    expect((await call(ben, "GET", "/api/photographer/profile")).tosAcceptance).toBeUndefined();
    expect(await call(ben, "GET", "/api/photographer/schools")).toEqual([]);
    expect((await call(ben, "GET", "/api/me/preferences")).commercialMarketingOptIn).toBe(false);

    // The seeded photographer, by its address and by the fixed session, is untouched.
    for (const seeded of [(await signInTo(identity, SEEDED_PHOTOGRAPHER_EMAIL)).IdToken, STANDIN_TOKEN]) {
      expect(await call(seeded, "GET", "/api/photographer/profile")).toEqual(profileFixture());
      expect((await call(seeded, "GET", "/api/photographer/schools")).map((s: { name: string }) => s.name)).toEqual(["Maple Grove Elementary"]);
      expect((await call(seeded, "GET", "/api/me/preferences")).commercialMarketingOptIn).toBe(false);
    }

    // A later sign-in of the same address finds its own records again; a reset forgets them.
    const anaAgain = (await signInTo(identity, "ana@example.com")).IdToken;
    expect(await call(anaAgain, "GET", "/api/photographer/profile")).toMatchObject({ firstName: "Ana", businessName: "Ruiz Studio" });
    expect((await call(anaAgain, "GET", "/api/photographer/schools")).map((s: { name: string }) => s.name)).toEqual(["Birch Hill"]);
    service.reset();
    expect(await call(anaAgain, "GET", "/api/photographer/profile")).toMatchObject({ firstName: "" });
  });

  it("answers the desktop Google callback on the service's address with the deep link", async () => {
    const front = serviceFront(createIdentityStandin({ scheme: "lumenfold" }), createServiceStandin());
    const answer = await front.request("/desktop-auth/callback?code=c0de&state=s1");
    expect(answer.status).toBe(302);
    expect(answer.headers.get("location")).toBe("lumenfold://oauth/callback?code=c0de&state=s1");
  });
});
