// The desktop Google flow end to end against the identity stand-in on
// loopback: start, the hosted authorize redirect, the callback page, the
// token exchange and the hand-over to the identity client.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { createIdentityStandin, STANDIN_CLIENT_ID, STANDIN_GOOGLE_EMAIL } from "../../../../../tests/standins/identity";
import type { IdentityClient } from "../auth/adapter/identity-client";
import { authorizeUrl, createDesktopGoogleOAuth, DesktopOAuthError, RESTART_DELAYS_MS } from "./desktop-oauth";
import { decodeJwtPayload } from "./jwt";
import { createLocalPendingStore, PENDING_TTL_MS } from "./pending-store";
import { base64Url, codeChallenge } from "./pkce";
import { exchangeCode, HostedUiPkceError } from "./token-exchange";

describe("PKCE", () => {
  it("derives the S256 challenge of RFC 7636 appendix B", async () => {
    expect(await codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    expect(base64Url(new Uint8Array([0xfb, 0xff]))).toBe("-_8");
  });

  it("builds the authorize address with its pairs in order", () => {
    const url = authorizeUrl({ hostedOrigin: "https://auth.example", clientId: "cid", redirectUri: "https://svc.example/desktop-auth/callback" }, "st", "ch");
    expect(url).toBe(
      "https://auth.example/oauth2/authorize?response_type=code&client_id=cid&redirect_uri=https%3A%2F%2Fsvc.example%2Fdesktop-auth%2Fcallback" +
        "&identity_provider=Google&scope=email+openid+profile&state=st&code_challenge=ch&code_challenge_method=S256",
    );
  });
});

const standin = createIdentityStandin();
let origin: string;
let server: { url: string; close(): Promise<void> };
beforeAll(async () => {
  server = await standin.listen();
  origin = server.url;
});
afterAll(() => server.close());

describe("token exchange", () => {
  beforeEach(() => standin.reset());
  const request = () => ({ hostedOrigin: origin, clientId: STANDIN_CLIENT_ID, redirectUri: "http://x/desktop-auth/callback", code: "c", verifier: "v" });

  it.each<[string, () => void, Partial<HostedUiPkceError>]>([
    [
      "400 invalid_grant",
      () => standin.refuse({ on: "token", kind: "error", status: 400, error: "invalid_grant" }),
      { code: "token-exchange-rejected", message: "Token exchange failed (HTTP 400): invalid_grant", httpStatus: 400, oauthErrorName: "invalid_grant" },
    ],
    [
      "500 with an error name outside the form",
      () => standin.refuse({ on: "token", kind: "error", status: 500, error: "Server Error!" }),
      { code: "token-exchange-rejected", message: "Token exchange failed (HTTP 500)", httpStatus: 500, oauthErrorName: undefined },
    ],
  ])("%s", async (_name, arrange, expected) => {
    arrange();
    const error = await exchangeCode(request()).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HostedUiPkceError);
    expect(error).toMatchObject(expected);
  });

  it.each([
    ["not JSON", "<html>"],
    ["without a refresh token", JSON.stringify({ id_token: "i", access_token: "a" })],
    ["with an empty id token", JSON.stringify({ id_token: "", access_token: "a", refresh_token: "r" })],
  ])("a success answer %s is malformed", async (_name, body) => {
    const fetchImpl = (async () => new Response(body, { status: 200 })) as typeof fetch;
    await expect(exchangeCode(request(), fetchImpl)).rejects.toMatchObject({ code: "malformed-token-response", message: "Malformed token response" });
  });

  it("lets a transport failure through unchanged", async () => {
    const failure = new TypeError("fetch failed");
    await expect(exchangeCode(request(), (async () => Promise.reject(failure)) as typeof fetch)).rejects.toBe(failure);
  });
});

/** A stand-in of the identity client's token store. */
function fakeIdentity(live = { value: false }) {
  const sessions = new Map<string, unknown>();
  const identity = {
    currentUser: vi.fn(async () => {
      if (!live.value) throw Object.assign(new Error("no user"), { name: "UserUnAuthenticatedException" });
      return { username: "u" };
    }),
    storeSession: vi.fn((username: string, tokens: unknown) => {
      sessions.set(username, tokens);
      live.value = true;
    }),
    removeSession: vi.fn((username: string) => {
      sessions.delete(username);
    }),
  } as unknown as IdentityClient & { currentUser: ReturnType<typeof vi.fn>; storeSession: ReturnType<typeof vi.fn>; removeSession: ReturnType<typeof vi.fn> };
  return { identity, sessions, live };
}

/** Follows the authorize redirect and the service's callback page, as the system browser would. */
async function browse(url: string): Promise<URL> {
  const authorize = await fetch(url, { redirect: "manual" });
  const callback = new URL(authorize.headers.get("location")!);
  const page = await standin.fetch(`${callback.pathname}${callback.search}`, { redirect: "manual" });
  return new URL(page.headers.get("location")!);
}

describe("desktop Google sign-in", () => {
  let clock: number;
  let opened: string[];
  const delays: number[] = [];
  beforeEach(() => {
    standin.reset();
    localStorage.clear();
    clock = 1_800_000_000_000;
    opened = [];
    delays.length = 0;
  });

  function flow(identity: IdentityClient) {
    const store = createLocalPendingStore(() => localStorage, () => clock);
    return createDesktopGoogleOAuth(
      { hostedOrigin: origin, clientId: STANDIN_CLIENT_ID, redirectUri: `${origin}/desktop-auth/callback` },
      {
        store,
        identity,
        openExternal: async (url) => {
          opened.push(url);
        },
        now: () => clock,
        sleep: async (ms) => {
          delays.push(ms);
        },
      },
    );
  }

  it("completes through the browser and hands the tokens to the identity client", async () => {
    const { identity, sessions } = fakeIdentity();
    const oauth = flow(identity);
    await oauth.start();
    const link = await browse(opened[0]!);
    expect(`${link.protocol}//${link.host}${link.pathname}`).toBe("lumenfold://oauth/callback");
    await expect(oauth.complete(link.searchParams.get("code")!, link.searchParams.get("state")!)).resolves.toBe("signed-in");
    const [username, tokens] = [...sessions.entries()][0]! as [string, { idToken: string }];
    expect(decodeJwtPayload(tokens.idToken).email).toBe(STANDIN_GOOGLE_EMAIL);
    expect(username).toBe(decodeJwtPayload(tokens.idToken).sub);
    // A replay of the same callback finds no entry but a live session.
    await expect(oauth.complete(link.searchParams.get("code")!, link.searchParams.get("state")!)).resolves.toBe("already-signed-in");
    expect(standin.calls.filter((c) => c === "token")).toHaveLength(1);
  });

  it.each<[string, (oauth: ReturnType<typeof flow>, state: string) => Promise<unknown>, string]>([
    ["a callback 10 minutes and 1 ms after the start", async (oauth, state) => {
      clock += PENDING_TTL_MS + 1;
      return oauth.complete("code", state);
    }, "pending-expired"],
    ["a state without an entry while another is pending", (oauth) => oauth.complete("code", "f".repeat(64)), "no-pending-record:other-pending"],
    ["a code the token endpoint refuses", (oauth, state) => oauth.complete("not-a-code", state), "token-exchange-rejected"],
  ])("fails on %s", async (_name, act, code) => {
    const { identity } = fakeIdentity();
    const oauth = flow(identity);
    await oauth.start();
    const state = new URL(opened[0]!).searchParams.get("state")!;
    const error = await act(oauth, state).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DesktopOAuthError);
    expect(error).toMatchObject({ code });
  });

  it("logs a refused exchange with the OAuth error name in its code", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { identity } = fakeIdentity();
    const oauth = flow(identity);
    await oauth.start();
    await oauth.complete("not-a-code", new URL(opened[0]!).searchParams.get("state")!).catch(() => {});
    expect(errors).toHaveBeenCalledWith(
      "[auth/desktop-oauth] Desktop Google sign-in failed: token exchange rejected",
      expect.objectContaining({ errorCode: "token-exchange-rejected:invalid_grant", httpStatus: 400, component: "desktop-google-oauth/local-storage" }),
    );
    errors.mockRestore();
  });

  it("fails with an empty store, and without a token exchange", async () => {
    const { identity } = fakeIdentity();
    await expect(flow(identity).complete("code", "a".repeat(64))).rejects.toMatchObject({ code: "no-pending-record:store-empty" });
    expect(standin.calls).not.toContain("token");
  });

  it("removes a session the identity client does not accept", async () => {
    const { identity, sessions } = fakeIdentity();
    identity.storeSession.mockImplementation((username: string, tokens: unknown) => sessions.set(username, tokens));
    const oauth = flow(identity);
    await oauth.start();
    const link = await browse(opened[0]!);
    await expect(oauth.complete(link.searchParams.get("code")!, link.searchParams.get("state")!)).rejects.toMatchObject({
      code: "session-not-live",
      message: "no user",
    });
    expect(sessions.size).toBe(0);
    expect(identity.removeSession).toHaveBeenCalledTimes(1);
  });

  it("restarts three times after account linking, waiting 1, 2 and 4 s, then gives up", async () => {
    const { identity } = fakeIdentity();
    const oauth = flow(identity);
    await oauth.start();
    standin.refuse({ on: "authorize", kind: "error", error: "invalid_request", description: "GOOGLE_IDENTITY_LINKED_RETRY" });
    const states = new Set<string>();
    for (let restart = 1; restart <= 3; restart += 1) {
      const link = await browse(opened.at(-1)!);
      expect(link.searchParams.get("error")).toBe("linked_retry");
      expect(link.searchParams.has("code")).toBe(false);
      states.add(link.searchParams.get("state")!);
      expect(await oauth.restart(link.searchParams.get("state")!)).toBe("restarted");
    }
    expect(delays).toEqual([...RESTART_DELAYS_MS]);
    expect(opened).toHaveLength(4);
    expect(states.size).toBe(3);
    const last = await browse(opened.at(-1)!);
    await expect(oauth.restart(last.searchParams.get("state")!)).rejects.toMatchObject({ code: "linked-retry-exhausted" });
  });
});
