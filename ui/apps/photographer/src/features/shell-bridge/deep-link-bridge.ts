import { createLogger } from "@lumenfold/workspace-core";

import { inShell, invokeShell, requireShell, type Unlisten } from "./shell";

export type DeepLink =
  | { kind: "magic-link"; token: string; email: string }
  | { kind: "oauth-callback"; code: string; state: string }
  | { kind: "oauth-linked-retry"; state: string }
  | { kind: "oauth-signed-out" };

export type DeepLinkAction = "onOpenUrl" | "getCurrent";

export interface DeepLinkNavigation {
  to: string;
  search?: Record<string, string>;
}

export type Navigate = (navigation: DeepLinkNavigation) => void;

/** The event the shell sends when a later launch brings links. */
export const NEW_URL_EVENT = "deep-link://new-url";
/** Session storage: the SHA-256 digests of the single-use links already routed, oldest first. */
export const HANDLED_LINKS_KEY = "lumenfold:handled-deep-links";
const MAX_HANDLED = 10;

const log = createLogger("deep-link-bridge");

/** The link's meaning, or null when it is not one of the application's forms. */
export function parseDeepLink(text: string, scheme: string): DeepLink | null {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  if (url.protocol !== `${scheme}:`) return null;
  const q = url.searchParams;
  if (url.host === "auth" && url.pathname === "/verify") {
    const token = q.get("token");
    const email = q.get("email");
    return token !== null && email !== null ? { kind: "magic-link", token, email } : null;
  }
  if (url.host === "oauth" && url.pathname === "/callback") {
    const code = q.get("code");
    const state = q.get("state");
    if (code === null && state !== null && q.get("error") === "linked_retry") return { kind: "oauth-linked-retry", state };
    return code !== null && state !== null ? { kind: "oauth-callback", code, state } : null;
  }
  if (url.host === "oauth" && url.pathname === "/signed-out") return { kind: "oauth-signed-out" };
  return null;
}

function navigationFor(link: DeepLink): DeepLinkNavigation {
  switch (link.kind) {
    case "magic-link":
      return { to: "/auth/verify", search: { token: link.token, email: link.email } };
    case "oauth-callback":
      return { to: "/oauth/callback", search: { code: link.code, state: link.state } };
    case "oauth-linked-retry":
      return { to: "/oauth/callback", search: { error: "linked_retry", state: link.state } };
    case "oauth-signed-out":
      return { to: "/login" };
  }
}

/**
 * The register's entry for a link: the SHA-256 digest of its text. Sign-in
 * links carry tokens and codes, so the texts themselves are never stored.
 */
export async function handledLinkDigest(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}

function readHandled(storage: Storage): string[] {
  try {
    const raw = storage.getItem(HANDLED_LINKS_KEY);
    if (raw === null) return [];
    const parsed: unknown = JSON.parse(raw);
    if (Array.isArray(parsed) && parsed.every((entry) => typeof entry === "string")) return parsed;
    throw new Error("not a JSON array of texts");
  } catch (error) {
    log.warn("Could not read the handled deep-link register", { error });
    return [];
  }
}

function recordHandled(storage: Storage, digest: string): void {
  try {
    const entries = readHandled(storage).filter((entry) => entry !== digest);
    entries.push(digest);
    storage.setItem(HANDLED_LINKS_KEY, JSON.stringify(entries.slice(-MAX_HANDLED)));
  } catch (error) {
    log.warn("Could not record a handled deep link", { error });
  }
}

/**
 * Routes each link of a list in order. Sign-in links are single-use: one
 * already in the register is skipped; signed-out links always navigate.
 */
export async function routeDeepLinks(
  links: readonly string[],
  action: DeepLinkAction,
  scheme: string,
  navigate: Navigate,
  storage: Storage = window.sessionStorage,
): Promise<void> {
  for (const text of links) {
    const link = parseDeepLink(text, scheme);
    if (link === null) {
      log.warn("Ignoring unrecognized deep link");
      continue;
    }
    const singleUse = link.kind !== "oauth-signed-out";
    const digest = singleUse ? await handledLinkDigest(text) : "";
    if (singleUse && readHandled(storage).includes(digest)) {
      log.info("Skipping already-handled deep link", { kind: link.kind, action });
      continue;
    }
    log.info("Routing deep link", { kind: link.kind, action });
    navigate(navigationFor(link));
    if (singleUse) recordHandled(storage, digest);
  }
}

/**
 * Routes lists one after another, so a link delivered by the start-links
 * query and by the event at the same moment is checked against a register
 * that already holds the first delivery.
 */
export function createDeepLinkQueue(scheme: string, navigate: Navigate, storage?: Storage) {
  let tail: Promise<void> = Promise.resolve();
  return (links: readonly string[], action: DeepLinkAction): Promise<void> => {
    tail = tail.then(() => routeDeepLinks(links, action, scheme, navigate, storage)).catch((error: unknown) => {
      log.error("Failed to route deep links", { error });
    });
    return tail;
  };
}

function asLinkList(value: unknown): string[] {
  if (typeof value === "string") return [value];
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

/**
 * Follows new links first, then asks once for the links the application was
 * started with. Resolves with the function that stops following.
 */
export async function attachDeepLinkBridge(navigate: Navigate, scheme: string): Promise<Unlisten> {
  if (!inShell()) return () => {};
  try {
    const route = createDeepLinkQueue(scheme, navigate);
    const unlisten = await requireShell().listen<unknown>(NEW_URL_EVENT, (event) => {
      void route(asLinkList(event.payload), "onOpenUrl");
    });
    const current = await invokeShell<unknown>("deep-link|get_current");
    await route(asLinkList(current), "getCurrent");
    return unlisten;
  } catch (error) {
    log.error("Failed to attach deep-link bridge", { error });
    return () => {};
  }
}
