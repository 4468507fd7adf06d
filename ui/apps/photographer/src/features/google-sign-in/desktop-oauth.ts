// Google sign-in inside the desktop shell: an authorization-code flow with
// PKCE run by the interface, the pending entry kept in a store while the
// system browser shows Google, and the tokens handed to the identity client.
import { createLogger, safeErrorCode } from "@lumenfold/workspace-core";

import type { HostedTokens, IdentityClient } from "../auth/adapter/identity-client";
import { errorMessage } from "../auth/auth-errors";
import { decodeJwtPayload } from "./jwt";
import { codeChallenge, randomHex } from "./pkce";
import { PENDING_TTL_MS, type PendingOAuthEntry, type PendingStore } from "./pending-store";
import { exchangeCode, HostedUiPkceError } from "./token-exchange";

export type DesktopOAuthErrorCode =
  | "no-pending-record:store-empty"
  | "no-pending-record:other-pending"
  | "pending-expired"
  | "state-mismatch"
  | "linked-retry-exhausted"
  | "token-exchange-rejected"
  | "malformed-token-response"
  | "missing-username-claim"
  | "session-not-live";

export class DesktopOAuthError extends Error {
  readonly code: DesktopOAuthErrorCode;

  constructor(message: string, code: DesktopOAuthErrorCode, cause?: unknown) {
    super(message, cause === undefined ? undefined : { cause });
    this.name = "DesktopOAuthError";
    this.code = code;
  }
}

export interface DesktopOAuthConfig {
  /** "https://" + hosted domain (http for the local stand-in). */
  hostedOrigin: string;
  clientId: string;
  redirectUri: string;
}

export interface DesktopOAuthDeps {
  store: PendingStore;
  identity: IdentityClient;
  openExternal(url: string): Promise<void>;
  fetch?: typeof fetch;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
  random?: (buffer: Uint8Array) => void;
}

/** Waits before restarts 1, 2 and 3 after account linking. */
export const RESTART_DELAYS_MS = [1_000, 2_000, 4_000] as const;
export const MAX_LINKED_RETRIES = 3;

const log = createLogger("auth/desktop-oauth");

/** The desktop redirect: the service origin's callback page, or null when the base does not parse. */
export function desktopRedirectUri(apiBaseUrl: string): string | null {
  try {
    const origin = new URL(apiBaseUrl).origin;
    return origin === "null" ? null : `${origin}/desktop-auth/callback`;
  } catch {
    return null;
  }
}

export function authorizeUrl(config: DesktopOAuthConfig, state: string, challenge: string): string {
  const query = new URLSearchParams([
    ["response_type", "code"],
    ["client_id", config.clientId],
    ["redirect_uri", config.redirectUri],
    ["identity_provider", "Google"],
    ["scope", "email openid profile"],
    ["state", state],
    ["code_challenge", challenge],
    ["code_challenge_method", "S256"],
  ]);
  return `${config.hostedOrigin}/oauth2/authorize?${query.toString()}`;
}

type Action = "complete" | "linked-retry";

export function createDesktopGoogleOAuth(config: DesktopOAuthConfig, deps: DesktopOAuthDeps) {
  const now = deps.now ?? Date.now;
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const component = `desktop-google-oauth/${deps.store.name}`;
  const context = (action: Action, errorCode: string, extra: Record<string, unknown> = {}) => ({
    component,
    action,
    errorCode,
    ...extra,
  });

  async function start(linkedRetryCount?: number): Promise<void> {
    log.info("Starting desktop Google sign-in");
    const state = randomHex(32, deps.random);
    const verifier = randomHex(32, deps.random);
    const challenge = await codeChallenge(verifier);
    const entry: PendingOAuthEntry = { state, verifier, expiresAt: now() + PENDING_TTL_MS };
    if (linkedRetryCount !== undefined) entry.linkedRetryCount = linkedRetryCount;
    await deps.store.write(entry);
    await deps.openExternal(authorizeUrl(config, state, challenge));
  }

  async function hasLiveUser(): Promise<boolean> {
    try {
      await deps.identity.currentUser();
      return true;
    } catch {
      return false;
    }
  }

  const failurePrefix = (action: Action) =>
    action === "complete" ? "Desktop Google sign-in failed" : "Desktop Google linked-retry failed";

  /** The entry for the state, "replayed" when it is gone but a session is live; failures thrown. */
  async function takeEntry(state: string, action: Action): Promise<PendingOAuthEntry | "replayed"> {
    const taken = await deps.store.take(state);
    if (taken === null) {
      if (await hasLiveUser()) {
        const text =
          action === "complete"
            ? "Desktop Google sign-in callback replayed after completion; session already live"
            : "Desktop Google linked-retry replayed after completion; session already live";
        log.warn(text, context(action, "callback-replayed-session-live"));
        return "replayed";
      }
      const code = (await deps.store.count()) === 0 ? "no-pending-record:store-empty" : "no-pending-record:other-pending";
      log.error(`${failurePrefix(action)}: no stored OAuth state found`, context(action, code));
      throw new DesktopOAuthError("No pending desktop OAuth sign-in found (start again from the sign-in screen)", code);
    }
    if (taken === "expired") {
      log.error(`${failurePrefix(action)}: stored OAuth state expired`, context(action, "pending-expired"));
      throw new DesktopOAuthError("Desktop OAuth sign-in expired — start again", "pending-expired");
    }
    if (taken.state !== state) {
      log.error(`${failurePrefix(action)}: state mismatch`, context(action, "state-mismatch"));
      throw new DesktopOAuthError("OAuth state mismatch", "state-mismatch");
    }
    return taken;
  }

  async function exchange(code: string, verifier: string): Promise<HostedTokens> {
    try {
      return await exchangeCode({ ...config, code, verifier }, deps.fetch);
    } catch (error) {
      if (!(error instanceof HostedUiPkceError)) throw error;
      if (error.code === "token-exchange-rejected") {
        const named = error.oauthErrorName === undefined ? undefined : safeErrorCode(`token-exchange-rejected:${error.oauthErrorName}`);
        log.error(
          "Desktop Google sign-in failed: token exchange rejected",
          context("complete", typeof named === "string" ? named : "token-exchange-rejected", { httpStatus: error.httpStatus }),
        );
      } else {
        log.error("Desktop Google sign-in failed: malformed token response", context("complete", error.code));
      }
      throw new DesktopOAuthError(error.message, error.code, error);
    }
  }

  function usernameOf(accessToken: string): string {
    const payload = decodeJwtPayload(accessToken);
    const username = payload.username;
    if (typeof username !== "string" || username === "") {
      log.error("Desktop Google sign-in failed: access token missing username claim", context("complete", "missing-username-claim"));
      throw new DesktopOAuthError("Access token missing username claim", "missing-username-claim");
    }
    return username;
  }

  /** Completes a callback; resolves when a session is live, telling whether this callback made it. */
  async function complete(code: string, state: string): Promise<"signed-in" | "already-signed-in"> {
    log.info("Completing desktop Google sign-in");
    const entry = await takeEntry(state, "complete");
    if (entry === "replayed") return "already-signed-in";
    const tokens = await exchange(code, entry.verifier);
    const username = usernameOf(tokens.accessToken);
    deps.identity.storeSession(username, tokens);
    try {
      await deps.identity.currentUser();
    } catch (error) {
      deps.identity.removeSession(username);
      log.error("Desktop Google sign-in failed: hydrated session is not live", context("complete", "session-not-live"));
      throw new DesktopOAuthError(errorMessage(error) || "Hydrated session is not live", "session-not-live", error);
    }
    log.info("Desktop Google sign-in completed");
    return "signed-in";
  }

  /** Starts again after the identity service linked the Google identity to an account. */
  async function restart(state: string): Promise<"already-signed-in" | "restarted"> {
    log.info("Desktop Google sign-in needs a restart after account linking");
    const entry = await takeEntry(state, "linked-retry");
    if (entry === "replayed") return "already-signed-in";
    const n = entry.linkedRetryCount ?? 0;
    if (n >= MAX_LINKED_RETRIES) {
      log.error("Desktop Google linked-retry failed: restart budget exhausted", context("linked-retry", "linked-retry-exhausted"));
      throw new DesktopOAuthError("Google sign-in could not be completed after linking — start again", "linked-retry-exhausted");
    }
    await sleep(RESTART_DELAYS_MS[n] ?? RESTART_DELAYS_MS[RESTART_DELAYS_MS.length - 1]);
    await start(n + 1);
    return "restarted";
  }

  return { start: () => start(), complete, restart };
}

export type DesktopGoogleOAuth = ReturnType<typeof createDesktopGoogleOAuth>;
