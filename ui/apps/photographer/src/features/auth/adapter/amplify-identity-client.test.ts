// The adapter over the real identity client, against the loopback stand-in
// of the identity service.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { createIdentityStandin, STANDIN_CLIENT_ID, STANDIN_POOL_ID } from "../../../../../../tests/standins/identity";
import { createAmplifyIdentityClient } from "./amplify-identity-client";
import { createAuthAdapter } from "./auth-adapter";
import { configureIdentityClient } from "./configure-identity";

const standin = createIdentityStandin();
let server: { url: string; close(): Promise<void> };
const delays: number[] = [];
const adapter = createAuthAdapter(createAmplifyIdentityClient(), {
  sleep: async (ms) => {
    delays.push(ms);
  },
});

beforeAll(async () => {
  server = await standin.listen();
  configureIdentityClient(
    {
      appEnv: "local",
      apiBaseUrlForWebview: "http://127.0.0.1:1",
      apiBaseUrlForNative: "http://127.0.0.1:1",
      auth: { photographerPoolId: STANDIN_POOL_ID, photographerPoolClientId: STANDIN_CLIENT_ID, photographerPoolDomain: server.url.slice("http://".length) },
      parentBaseUrl: "",
      analytics: { apiKey: "", host: "https://analytics.invalid", debug: false },
      galleriesS3BaseUrl: "",
      stripePublishableKey: "",
      googleCalendarClientId: "",
      googleCalendarClientSecret: "",
      publicSiteUrl: "https://lumenfold.invalid",
      supportEmail: "support@lumenfold.invalid",
    },
    { scheme: "lumenfold", inShell: true, pageOrigin: "http://127.0.0.1" },
  );
});
afterAll(() => server.close());
beforeEach(async () => {
  await adapter.signOut().catch(() => {});
  standin.reset();
  localStorage.clear();
  delays.length = 0;
});
afterEach(() => {
  vi.useRealTimers();
});

/** The claims of a token the stand-in issued (unsigned). */
const claimsOf = (token: string | null) => JSON.parse(Buffer.from(token!.split(".")[1]!, "base64url").toString()) as Record<string, unknown>;

/** Moves this process's clock (the client's and the in-process stand-in's) forward. */
function laterBy(ms: number) {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(Date.now() + ms);
}

async function requestAndRedeem(email: string) {
  await adapter.requestMagicLink!(email, "photographer-signup");
  const mail = standin.mailed.at(-1)!;
  expect(mail).toEqual(expect.objectContaining({ email, purpose: "photographer-signup" }));
  return adapter.signInWithMagicLink!(email, mail.token, "photographer-login");
}

describe("the identity client against the stand-in", () => {
  it("requests a link, redeems it, reads the user and token, and signs out with a revocation", async () => {
    expect(await adapter.getCurrentUser()).toBeNull();
    const user = await requestAndRedeem("ana@example.com");
    expect(user).toEqual(expect.objectContaining({ email: "ana@example.com", groups: ["photographer"] }));
    expect(await adapter.getCurrentUser()).toEqual(user);
    expect((await adapter.getToken())?.split(".")).toHaveLength(3);
    await adapter.signOut();
    expect(standin.calls).toContain("RevokeToken");
    expect(await adapter.getCurrentUser()).toBeNull();
    expect(await adapter.getToken()).toBeNull();
  });

  it("reports a rejected request", async () => {
    standin.refuse({ on: "request", kind: "rejected" });
    await expect(adapter.requestMagicLink!("ana@example.com", "photographer-login")).rejects.toMatchObject({
      name: "AuthAdapterError",
      code: "MagicLinkRejected",
    });
  });

  it("retries while the account is provisioned", async () => {
    await adapter.requestMagicLink!("ben@example.com", "photographer-signup");
    standin.refuse({ on: "complete", kind: "provisioning", times: 2 });
    const user = await adapter.signInWithMagicLink!("ben@example.com", standin.mailed.at(-1)!.token, "photographer-login");
    expect(user.email).toBe("ben@example.com");
    expect(delays).toEqual([500, 1_500]);
  });

  it("refuses a spent link after one retry", async () => {
    const first = await requestAndRedeem("cy@example.com");
    expect(first.email).toBe("cy@example.com");
    await adapter.signOut();
    await expect(adapter.signInWithMagicLink!("cy@example.com", standin.mailed.at(-1)!.token, "photographer-login")).rejects.toMatchObject({
      message: "Invalid signing link",
      code: "NotAuthorizedException",
    });
    expect(delays).toEqual([500]);
  });

  it("refreshes a session older than its tokens' hour and keeps the user", async () => {
    const user = await requestAndRedeem("dee@example.com");
    const first = await adapter.getToken();
    laterBy(61 * 60_000);
    const refreshed = await adapter.getToken();
    expect(standin.calls).toContain("GetTokensFromRefreshToken");
    expect(refreshed).not.toBe(first);
    expect(claimsOf(refreshed)).toMatchObject({ sub: user.userId, email: "dee@example.com", token_use: "id" });
    expect(Number(claimsOf(refreshed).exp) * 1000).toBeGreaterThan(Date.now() + 30 * 60_000);
    expect(await adapter.getCurrentUser()).toEqual(user);
    // The refreshed session holds: a second read asks nothing more.
    const asked = standin.calls.length;
    expect(await adapter.getToken()).toBe(refreshed);
    expect(standin.calls).toHaveLength(asked);
  });

  it("ends a session whose refresh token the identity service no longer knows", async () => {
    await requestAndRedeem("eve@example.com");
    standin.reset();
    laterBy(61 * 60_000);
    expect(await adapter.getToken()).toBeNull();
    expect(standin.calls).toEqual(["GetTokensFromRefreshToken"]);
    expect(await adapter.getCurrentUser()).toBeNull();
  });
});
