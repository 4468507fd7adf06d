/// <reference types="node" />
// A loopback stand-in of the hosted identity service, for local builds and
// tests only: the user pool's JSON calls the interface makes (InitiateAuth
// for CUSTOM_AUTH, RespondToAuthChallenge with the intent/token/rejected
// steps, GetTokensFromRefreshToken, which the identity client sends once its
// tokens have expired, the older REFRESH_TOKEN_AUTH form of InitiateAuth,
// RevokeToken), the hosted /oauth2/authorize and /oauth2/token pages, and the
// service's /desktop-auth/callback page. Tokens are unsigned JWTs. The link
// it would mail is kept for the control path "/__control/mail" (and printed
// when `printLinks` is set). Each address is its own user; the seeded
// photographer's address has the subject the service stand-in's records of
// that photographer carry.
import { createHash, randomBytes } from "node:crypto";

import { Hono, type Context } from "hono";
import { cors } from "hono/cors";

import { PHOTOGRAPHER_ID, SEEDED_PHOTOGRAPHER_EMAIL } from "./fixtures";
import { listenOnLoopback, type Listening } from "./listen";
import { STANDIN_CLIENT_ID, STANDIN_POOL_ID, unsignedJwt } from "./pool";

export { STANDIN_CLIENT_ID, STANDIN_POOL_ID, unsignedJwt };
export const STANDIN_GOOGLE_EMAIL = "google.photographer@example.com";

/** A scripted answer of the stand-in, used `times` times (every time when absent). */
export type Refusal =
  /** The request step answers "rejected". */
  | { on: "request"; kind: "rejected"; times?: number }
  /** The final answer fails with the account-provisioning marker. */
  | { on: "complete"; kind: "provisioning"; times?: number }
  /** The final answer is refused although the token is right. */
  | { on: "complete"; kind: "not-authorized"; times?: number }
  /** Any pool call fails with a server error. */
  | { on: "any"; kind: "internal"; times?: number }
  /** The authorize page answers with an error instead of a code. */
  | { on: "authorize"; kind: "error"; error: string; description: string; times?: number }
  /** The token endpoint refuses with this status and OAuth error name. */
  | { on: "token"; kind: "error"; status: number; error: string; times?: number };

export interface MailedLink {
  email: string;
  token: string;
  purpose: string;
  link: string;
}

interface User {
  sub: string;
  email: string;
  groups: string[];
}

interface ChallengeSession {
  email: string;
  step: "intent" | "token";
  complete: boolean;
}

interface AuthorizeGrant {
  clientId: string;
  redirectUri: string;
  challenge: string;
  email: string;
}

export interface IdentityStandinOptions {
  /** The deep-link scheme the callback page forwards to. */
  scheme?: string;
  /** Prints each link it would mail on standard output (for a person signing in by hand). */
  printLinks?: boolean;
  /** Tokens' lifetime in seconds. */
  tokenLifetimeS?: number;
}

export interface IdentityStandin {
  app: Hono;
  fetch: typeof fetch;
  mailed: MailedLink[];
  revoked: string[];
  /** The calls received, by pool operation or path. */
  calls: string[];
  refuse(refusal: Refusal): void;
  reset(): void;
  listen(port?: number): Promise<Listening>;
}

function poolError(c: Context, type: string, message: string, status = 400) {
  c.header("x-amzn-ErrorType", `${type}:`);
  return c.json({ __type: type, message }, status as 400);
}

export function createIdentityStandin(options: IdentityStandinOptions = {}): IdentityStandin {
  const scheme = options.scheme ?? "lumenfold";
  const lifetime = options.tokenLifetimeS ?? 3600;
  const users = new Map<string, User>();
  const seedUsers = () => {
    users.set(SEEDED_PHOTOGRAPHER_EMAIL, { sub: PHOTOGRAPHER_ID, email: SEEDED_PHOTOGRAPHER_EMAIL, groups: ["photographer"] });
  };
  seedUsers();
  const sessions = new Map<string, ChallengeSession>();
  const unspent = new Map<string, string>(); // token → e-mail
  const refreshTokens = new Map<string, string>(); // refresh token → e-mail
  const grants = new Map<string, AuthorizeGrant>();
  let refusals: (Refusal & { used: number })[] = [];
  const standin = { mailed: [], revoked: [], calls: [] } as unknown as IdentityStandin;

  const userFor = (email: string): User => {
    const key = email.toLowerCase();
    let user = users.get(key);
    if (user === undefined) {
      user = { sub: crypto.randomUUID(), email, groups: ["photographer"] };
      users.set(key, user);
    }
    return user;
  };

  const refusal = (on: Refusal["on"]): Refusal | undefined => {
    const found = refusals.find((r) => r.on === on && (r.times === undefined || r.used < r.times));
    if (found !== undefined) found.used += 1;
    return found;
  };

  // The ID and access tokens of a sign-in or a refresh.
  const sessionTokensFor = (user: User, origin: string) => {
    const now = Math.floor(Date.now() / 1000);
    const common = { sub: user.sub, iss: `${origin}/${STANDIN_POOL_ID}`, iat: now, auth_time: now, exp: now + lifetime };
    const idToken = unsignedJwt({
      ...common,
      aud: STANDIN_CLIENT_ID,
      token_use: "id",
      email: user.email,
      email_verified: true,
      "cognito:groups": user.groups,
      "cognito:username": user.sub,
    });
    const accessToken = unsignedJwt({
      ...common,
      client_id: STANDIN_CLIENT_ID,
      token_use: "access",
      username: user.sub,
      scope: "openid email profile",
      jti: crypto.randomUUID(),
      origin_jti: crypto.randomUUID(),
    });
    return { idToken, accessToken };
  };

  // A sign-in's tokens: the session's, and a refresh token that renews them.
  const tokensFor = (user: User, origin: string) => {
    const refreshToken = `standin-refresh-${randomBytes(16).toString("hex")}`;
    refreshTokens.set(refreshToken, user.email);
    return { ...sessionTokensFor(user, origin), refreshToken };
  };

  // A refresh, in either of its request forms: only this pool's client with a
  // refresh token this stand-in issued and has not revoked gets new tokens.
  // The refresh token itself is kept (no rotation), so the answer has none.
  const refreshAnswer = (c: Context, clientId: unknown, refreshToken: unknown, origin: string) => {
    if (clientId !== STANDIN_CLIENT_ID) {
      return poolError(c, "ResourceNotFoundException", `User pool client ${String(clientId ?? "")} does not exist.`);
    }
    const email = typeof refreshToken === "string" ? refreshTokens.get(refreshToken) : undefined;
    if (email === undefined) return poolError(c, "NotAuthorizedException", "Invalid Refresh Token");
    const { idToken, accessToken } = sessionTokensFor(userFor(email), origin);
    return { IdToken: idToken, AccessToken: accessToken, ExpiresIn: lifetime, TokenType: "Bearer" };
  };

  const newSession = (value: ChallengeSession) => {
    const id = randomBytes(16).toString("hex");
    sessions.set(id, value);
    return id;
  };

  const app = new Hono();
  app.use("*", cors({ origin: (origin) => origin || "*", allowMethods: ["GET", "POST"], exposeHeaders: ["x-amzn-ErrorType"] }));

  // The user pool's JSON protocol: one path, the operation in X-Amz-Target.
  app.post("/", async (c) => {
    const operation = (c.req.header("x-amz-target") ?? "").split(".").pop() ?? "";
    standin.calls.push(operation);
    if (refusal("any") !== undefined) return poolError(c, "InternalErrorException", "Stand-in failure", 500);
    const body = (await c.req.json().catch(() => ({}))) as Record<string, any>;
    const origin = new URL(c.req.url).origin;

    if (operation === "InitiateAuth") {
      if (body.AuthFlow === "CUSTOM_AUTH") {
        const email = String(body.AuthParameters?.USERNAME ?? "");
        if (email === "") return poolError(c, "InvalidParameterException", "Missing USERNAME");
        const session = newSession({ email, step: "intent", complete: false });
        return c.json({ ChallengeName: "CUSTOM_CHALLENGE", Session: session, ChallengeParameters: { step: "intent", USERNAME: email } });
      }
      if (body.AuthFlow === "REFRESH_TOKEN_AUTH") {
        const result = refreshAnswer(c, body.ClientId, body.AuthParameters?.REFRESH_TOKEN, origin);
        return result instanceof Response ? result : c.json({ AuthenticationResult: result, ChallengeParameters: {} });
      }
      return poolError(c, "InvalidParameterException", "Unsupported auth flow");
    }

    if (operation === "GetTokensFromRefreshToken") {
      const result = refreshAnswer(c, body.ClientId, body.RefreshToken, origin);
      return result instanceof Response ? result : c.json({ AuthenticationResult: result });
    }

    if (operation === "RespondToAuthChallenge") {
      const session = sessions.get(String(body.Session ?? ""));
      sessions.delete(String(body.Session ?? ""));
      if (session === undefined) return poolError(c, "NotAuthorizedException", "Invalid session for the user.");
      const answer = String(body.ChallengeResponses?.ANSWER ?? "");
      const metadata = (body.ClientMetadata ?? {}) as Record<string, string>;
      if (session.step === "intent") {
        const complete = metadata.mode === "complete";
        if (!complete) {
          if (refusal("request") !== undefined) {
            const next = newSession({ email: session.email, step: "intent", complete });
            return c.json({ ChallengeName: "CUSTOM_CHALLENGE", Session: next, ChallengeParameters: { step: "rejected", USERNAME: session.email } });
          }
          const token = randomBytes(24).toString("base64url");
          unspent.set(token, session.email);
          const link = `${scheme}://auth/verify?${new URLSearchParams({ token, email: session.email }).toString()}`;
          standin.mailed.push({ email: session.email, token, purpose: answer, link });
          if (options.printLinks === true) console.log(`identity stand-in: sign-in link for ${session.email}: ${link}`);
        }
        const next = newSession({ email: session.email, step: "token", complete });
        return c.json({ ChallengeName: "CUSTOM_CHALLENGE", Session: next, ChallengeParameters: { step: "token", USERNAME: session.email } });
      }
      // The token step.
      const provisioning = refusal("complete");
      if (provisioning?.kind === "provisioning") {
        return poolError(c, "UserLambdaValidationException", "VerifyAuthChallengeResponse failed with error PHOTOGRAPHER_SIGNUP_PROVISIONED_RETRY.");
      }
      if (provisioning?.kind === "not-authorized") return poolError(c, "NotAuthorizedException", "Incorrect username or password.");
      if (unspent.get(answer)?.toLowerCase() !== session.email.toLowerCase()) {
        return poolError(c, "NotAuthorizedException", "Incorrect username or password.");
      }
      unspent.delete(answer);
      const tokens = tokensFor(userFor(session.email), origin);
      return c.json({
        AuthenticationResult: {
          IdToken: tokens.idToken,
          AccessToken: tokens.accessToken,
          RefreshToken: tokens.refreshToken,
          ExpiresIn: lifetime,
          TokenType: "Bearer",
        },
        ChallengeParameters: {},
      });
    }

    if (operation === "RevokeToken") {
      const token = String(body.Token ?? "");
      refreshTokens.delete(token);
      standin.revoked.push(token);
      return c.json({});
    }
    return poolError(c, "InvalidActionException", `Unsupported operation ${operation}`);
  });

  // The hosted sign-in pages: Google always signs in the configured account.
  app.get("/oauth2/authorize", (c) => {
    standin.calls.push("authorize");
    const q = new URL(c.req.url).searchParams;
    const redirectUri = q.get("redirect_uri") ?? "";
    const state = q.get("state") ?? "";
    if (q.get("client_id") !== STANDIN_CLIENT_ID || redirectUri === "" || q.get("code_challenge_method") !== "S256") {
      return c.text("invalid authorize request", 400);
    }
    const target = new URL(redirectUri);
    const scripted = refusal("authorize");
    if (scripted?.on === "authorize") {
      target.searchParams.set("error", scripted.error);
      target.searchParams.set("error_description", scripted.description);
      target.searchParams.set("state", state);
      return c.redirect(target.toString(), 302);
    }
    const code = randomBytes(16).toString("hex");
    grants.set(code, { clientId: STANDIN_CLIENT_ID, redirectUri, challenge: q.get("code_challenge") ?? "", email: STANDIN_GOOGLE_EMAIL });
    target.searchParams.set("code", code);
    target.searchParams.set("state", state);
    return c.redirect(target.toString(), 302);
  });

  app.post("/oauth2/token", async (c) => {
    standin.calls.push("token");
    const scripted = refusal("token");
    if (scripted?.on === "token") return c.json({ error: scripted.error }, scripted.status as 400);
    const form = new URLSearchParams(await c.req.text());
    const grant = grants.get(form.get("code") ?? "");
    grants.delete(form.get("code") ?? "");
    if (grant === undefined || form.get("grant_type") !== "authorization_code") return c.json({ error: "invalid_grant" }, 400);
    if (form.get("client_id") !== grant.clientId) return c.json({ error: "invalid_client" }, 400);
    if (form.get("redirect_uri") !== grant.redirectUri) return c.json({ error: "invalid_grant" }, 400);
    const challenge = createHash("sha256").update(form.get("code_verifier") ?? "").digest("base64url");
    if (challenge !== grant.challenge) return c.json({ error: "invalid_grant" }, 400);
    const tokens = tokensFor(userFor(grant.email), new URL(c.req.url).origin);
    return c.json({ id_token: tokens.idToken, access_token: tokens.accessToken, refresh_token: tokens.refreshToken, token_type: "Bearer", expires_in: lifetime });
  });

  // The service's page that hands the desktop Google result to the application.
  app.get("/desktop-auth/callback", (c) => {
    const q = new URL(c.req.url).searchParams;
    const state = q.get("state") ?? "";
    const link = new URL(`${scheme}://oauth/callback`);
    if ((q.get("error_description") ?? "").includes("GOOGLE_IDENTITY_LINKED_RETRY")) {
      link.searchParams.set("error", "linked_retry");
      link.searchParams.set("state", state);
    } else if (q.get("code") !== null) {
      link.searchParams.set("code", q.get("code") ?? "");
      link.searchParams.set("state", state);
    } else {
      link.searchParams.set("error", q.get("error") ?? "access_denied");
      link.searchParams.set("state", state);
    }
    return c.redirect(link.toString(), 302);
  });

  // Control paths for tests and for a person signing in by hand.
  app.get("/__control/mail", (c) => {
    const email = new URL(c.req.url).searchParams.get("email")?.toLowerCase();
    const found = [...standin.mailed].reverse().find((m) => email === undefined || m.email.toLowerCase() === email);
    return found === undefined ? c.json({ error: "no mail" }, 404) : c.json(found);
  });
  app.post("/__control/refuse", async (c) => {
    standin.refuse((await c.req.json()) as Refusal);
    return c.json({});
  });
  app.post("/__control/reset", (c) => {
    standin.reset();
    return c.json({});
  });

  standin.app = app;
  standin.fetch = async (input, init) => {
    const url = new URL(input instanceof Request ? input.url : String(input), "http://127.0.0.1/");
    return app.fetch(new Request(url, init));
  };
  standin.refuse = (r) => {
    refusals.push({ ...r, used: 0 });
  };
  standin.reset = () => {
    users.clear();
    seedUsers();
    sessions.clear();
    unspent.clear();
    refreshTokens.clear();
    grants.clear();
    refusals = [];
    standin.mailed.length = 0;
    standin.revoked.length = 0;
    standin.calls.length = 0;
  };
  standin.listen = (port = 0) => listenOnLoopback(app.fetch, port);
  return standin;
}
