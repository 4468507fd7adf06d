// The adapter between the session and the identity client: current user,
// bearer token, the e-mailed sign-in link in its two halves, and sign-out.
import { createLogger } from "@lumenfold/workspace-core";

import type { AuthUser, MagicLinkPurpose } from "../auth-context";
import { AuthAdapterError, errorMessage, errorName } from "../auth-errors";
import { NO_USER_ERROR_NAMES, type IdentityClient, type SignInStep } from "./identity-client";

export interface AuthAdapter {
  getCurrentUser(): Promise<AuthUser | null>;
  getToken(): Promise<string | null>;
  requestMagicLink?(email: string, purpose: MagicLinkPurpose): Promise<void>;
  signInWithMagicLink?(email: string, token: string, purpose: MagicLinkPurpose): Promise<AuthUser>;
  signInWithGoogle?(): Promise<void>;
  signOut(): Promise<void>;
}

export interface AdapterOptions {
  /** Replaces the Google operation (the desktop flow inside the shell). */
  signInWithGoogle?: () => Promise<void>;
  /** False leaves the adapter without a Google operation. */
  google?: boolean;
  sleep?: (ms: number) => Promise<void>;
}

type ChallengeStep = "intent" | "token" | "rejected";

/** Waits before completion attempts 2, 3 and 4. */
export const COMPLETION_RETRY_DELAYS_MS = [500, 1_500, 3_000] as const;
const PROVISIONING_MARKER = "PHOTOGRAPHER_SIGNUP_PROVISIONED_RETRY";

const log = createLogger("auth");

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The challenge's `step`; anything other than the three known values is absent. */
export function challengeStep(step: SignInStep): ChallengeStep | undefined {
  const value = step.challengeParameters?.step;
  return value === "intent" || value === "token" || value === "rejected" ? value : undefined;
}

export function expectStep(step: SignInStep, expected: ChallengeStep): void {
  const actual = challengeStep(step);
  if (actual === "rejected") throw new AuthAdapterError("Magic link request rejected", "MagicLinkRejected");
  if (actual !== expected) throw new AuthAdapterError("Magic link step mismatch", "MagicLinkProtocolError");
}

/** The signed-in user from ID token claims. */
export function userFromClaims(claims: Record<string, unknown>): AuthUser {
  const sub = claims.sub;
  if (typeof sub !== "string" || sub === "") throw new AuthAdapterError("ID token missing sub claim", "NotAuthorizedException");
  const email = claims.email;
  if (typeof email !== "string" || email.trim() === "") {
    throw new AuthAdapterError("ID token missing email claim", "NotAuthorizedException");
  }
  const rawGroups = claims["cognito:groups"];
  const groups = Array.isArray(rawGroups) ? rawGroups.filter((g): g is string => typeof g === "string") : [];
  const attributes: Record<string, string> = {};
  for (const [name, value] of Object.entries(claims)) {
    if (name.startsWith("custom:") && typeof value === "string") attributes[name] = value;
  }
  const user: AuthUser = { userId: sub, email, groups };
  if (Object.keys(attributes).length > 0) user.attributes = attributes;
  return user;
}

export function createAuthAdapter(client: IdentityClient, options: AdapterOptions = {}): AuthAdapter {
  const sleep = options.sleep ?? defaultSleep;

  async function getCurrentUser(): Promise<AuthUser | null> {
    try {
      await client.currentUser();
    } catch (error) {
      const name = errorName(error);
      if (name !== undefined && NO_USER_ERROR_NAMES.has(name)) {
        log.debug("No current user");
        return null;
      }
      throw error;
    }
    const claims = await client.idTokenClaims();
    return claims === null ? null : userFromClaims(claims);
  }

  async function requestMagicLink(email: string, purpose: MagicLinkPurpose): Promise<void> {
    log.info("Requesting magic-link", { purpose });
    expectStep(await client.startCustomSignIn(email), "intent");
    expectStep(await client.answerChallenge(purpose, { purpose, email }), "token");
  }

  /** One completion attempt; `reached.token` tells whether it got past the token step. */
  async function attempt(email: string, token: string, purpose: MagicLinkPurpose, reached: { token: boolean }): Promise<AuthUser> {
    expectStep(await client.startCustomSignIn(email), "intent");
    expectStep(await client.answerChallenge(purpose, { purpose, email, mode: "complete" }), "token");
    reached.token = true;
    const answered = await client.answerChallenge(token);
    if (!answered.isSignedIn) throw new AuthAdapterError("Invalid signing link", "NotAuthorizedException");
    const claims = await client.idTokenClaims();
    if (claims === null) throw new AuthAdapterError("No ID token after magic-link sign-in", "NotAuthorizedException");
    return userFromClaims(claims);
  }

  async function signInWithMagicLink(email: string, token: string, purpose: MagicLinkPurpose): Promise<AuthUser> {
    log.info("Starting magic-link sign-in", { purpose });
    let refusedTokens = 0;
    for (let index = 0; ; index += 1) {
      const reached = { token: false };
      try {
        const user = await attempt(email, token, purpose, reached);
        log.info("Magic-link sign-in complete", { userId: user.userId });
        return user;
      } catch (error) {
        const provisioning = errorMessage(error).includes(PROVISIONING_MARKER);
        const refused = reached.token && errorName(error) === "NotAuthorizedException";
        if (!provisioning && !refused) throw error;
        if (refused) refusedTokens += 1;
        // A second refusal of the token itself is final: the link is spent.
        if (refusedTokens >= 2) throw new AuthAdapterError("Invalid signing link", "NotAuthorizedException");
        const delay = COMPLETION_RETRY_DELAYS_MS[index];
        if (delay === undefined) throw new AuthAdapterError("Invalid signing link", "NotAuthorizedException");
        await sleep(delay);
      }
    }
  }

  const adapter: AuthAdapter = {
    getCurrentUser,
    async getToken() {
      try {
        return await client.idToken();
      } catch {
        return null;
      }
    },
    requestMagicLink,
    signInWithMagicLink,
    async signOut() {
      log.info("Signing out user");
      await client.signOut();
    },
  };
  if (options.google !== false) {
    adapter.signInWithGoogle =
      options.signInWithGoogle ??
      (async () => {
        log.info("Initiating Google OAuth sign-in");
        await client.redirectSignIn("Google");
      });
  }
  return adapter;
}
