// Where a Google sign-in that left for the system browser waits for its
// callback: the core's store inside the shell, local storage elsewhere.
import type { PendingOAuthEntry } from "../shell-bridge/core-commands";
import { invokeCore } from "../shell-bridge/core-commands";
import { inShell } from "../shell-bridge/shell";

export type { PendingOAuthEntry };

export type TakeResult = PendingOAuthEntry | null | "expired";

export interface PendingStore {
  /** Short name for log context. */
  readonly name: string;
  write(entry: PendingOAuthEntry): Promise<void>;
  take(state: string): Promise<TakeResult>;
  count(): Promise<number>;
}

export const PENDING_TTL_MS = 600_000;
export const LOCAL_PENDING_PREFIX = "lumenfold.oauth.desktop:";

/** The value as an entry, or null when it is not one. */
export function asPendingEntry(value: unknown): PendingOAuthEntry | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.state !== "string" || typeof v.verifier !== "string" || typeof v.expiresAt !== "number") return null;
  if (Number.isNaN(v.expiresAt)) return null;
  const count = v.linkedRetryCount;
  if (count !== undefined && !(typeof count === "number" && Number.isInteger(count) && count >= 0)) return null;
  const entry: PendingOAuthEntry = { state: v.state, verifier: v.verifier, expiresAt: v.expiresAt };
  if (count !== undefined) entry.linkedRetryCount = count;
  return entry;
}

function checked(value: unknown, now: number): TakeResult {
  const entry = asPendingEntry(value);
  if (entry === null) return null;
  return entry.expiresAt > now ? entry : "expired";
}

export function createCorePendingStore(now: () => number = Date.now): PendingStore {
  return {
    name: "core",
    async write(entry) {
      await invokeCore("pending_oauth_write", { entry });
    },
    async take(state) {
      return checked(await invokeCore("pending_oauth_take", { state }), now());
    },
    async count() {
      return invokeCore("pending_oauth_count");
    },
  };
}

function parsed(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function createLocalPendingStore(storage: () => Storage = () => window.localStorage, now: () => number = Date.now): PendingStore {
  const prefixedKeys = (store: Storage) => {
    const keys: string[] = [];
    for (let i = 0; i < store.length; i += 1) {
      const key = store.key(i);
      if (key?.startsWith(LOCAL_PENDING_PREFIX)) keys.push(key);
    }
    return keys;
  };
  return {
    name: "local-storage",
    async write(entry) {
      const store = storage();
      for (const key of prefixedKeys(store)) {
        const result = checked(parsed(store.getItem(key)), now());
        if (result === null || result === "expired") store.removeItem(key);
      }
      store.setItem(LOCAL_PENDING_PREFIX + entry.state, JSON.stringify(entry));
    },
    async take(state) {
      const store = storage();
      const key = LOCAL_PENDING_PREFIX + state;
      const text = store.getItem(key);
      store.removeItem(key);
      return checked(parsed(text), now());
    },
    async count() {
      return prefixedKeys(storage()).length;
    },
  };
}

let chosen: PendingStore | undefined;

/** The back end of this page, chosen once. */
export function pendingStore(): PendingStore {
  chosen ??= inShell() ? createCorePendingStore() : createLocalPendingStore();
  return chosen;
}
