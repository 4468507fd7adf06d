import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { ShellIpc } from "../shell-bridge/shell";
import { createCorePendingStore, createLocalPendingStore, LOCAL_PENDING_PREFIX, type PendingOAuthEntry, type PendingStore } from "./pending-store";

const NOW = 1_800_000_000_000;
const now = () => NOW;

/** The core's store as the shell exposes it: write, take (read and remove), count. */
function installCoreStore(): Map<string, unknown> {
  const entries = new Map<string, unknown>();
  window.__LUMENFOLD_IPC__ = {
    invoke: async (command: string, args?: unknown) => {
      const a = (args ?? {}) as { entry?: { state: string }; state?: string };
      if (command === "pending_oauth_write") entries.set(a.entry!.state, a.entry);
      if (command === "pending_oauth_take") {
        const found = entries.get(a.state!) ?? null;
        entries.delete(a.state!);
        return found;
      }
      if (command === "pending_oauth_count") return entries.size;
      return null;
    },
    listen: async () => () => {},
    convertFileSrc: (p: string) => p,
  } satisfies ShellIpc;
  return entries;
}

const entry = (state: string, expiresAt = NOW + 600_000, extra: Partial<PendingOAuthEntry> = {}): PendingOAuthEntry => ({
  state,
  verifier: "v".repeat(64),
  expiresAt,
  ...extra,
});

describe.each<[string, () => { store: PendingStore; raw(state: string, value: unknown): void }]>([
  [
    "core",
    () => {
      const entries = installCoreStore();
      return { store: createCorePendingStore(now), raw: (state, value) => entries.set(state, value) };
    },
  ],
  [
    "local-storage",
    () => ({
      store: createLocalPendingStore(() => localStorage, now),
      raw: (state, value) => localStorage.setItem(LOCAL_PENDING_PREFIX + state, typeof value === "string" ? value : JSON.stringify(value)),
    }),
  ],
])("the %s pending store", (name, make) => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    delete window.__LUMENFOLD_IPC__;
  });

  it("writes, counts and takes an entry once", async () => {
    const { store } = make();
    expect(store.name).toBe(name);
    await store.write(entry("a", NOW + 1, { linkedRetryCount: 2 }));
    await store.write(entry("b"));
    expect(await store.count()).toBe(2);
    expect(await store.take("a")).toEqual(entry("a", NOW + 1, { linkedRetryCount: 2 }));
    expect(await store.take("a")).toBeNull();
    expect(await store.count()).toBe(1);
  });

  it.each<[string, unknown, unknown]>([
    ["expired at this very moment", entry("s", NOW), "expired"],
    ["without a verifier", { state: "s", expiresAt: NOW + 1 }, null],
    ["with a text expiry", { ...entry("s"), expiresAt: String(NOW + 1) }, null],
    ["with a negative retry count", entry("s", NOW + 1, { linkedRetryCount: -1 }), null],
    ["with a fractional retry count", entry("s", NOW + 1, { linkedRetryCount: 1.5 }), null],
  ])("takes an entry %s as %j", async (_case, value, expected) => {
    const { store, raw } = make();
    raw("s", value);
    expect(await store.take("s")).toEqual(expected);
  });
});

describe("the local-storage store's write", () => {
  beforeEach(() => localStorage.clear());

  it("first removes unreadable, malformed and expired entries of its prefix, and nothing else", async () => {
    localStorage.setItem(`${LOCAL_PENDING_PREFIX}junk`, "{not json");
    localStorage.setItem(`${LOCAL_PENDING_PREFIX}bad`, JSON.stringify({ state: 1 }));
    localStorage.setItem(`${LOCAL_PENDING_PREFIX}old`, JSON.stringify(entry("old", NOW - 1)));
    localStorage.setItem(`${LOCAL_PENDING_PREFIX}live`, JSON.stringify(entry("live")));
    localStorage.setItem("lumenfold.other", "kept");
    const store = createLocalPendingStore(() => localStorage, now);
    await store.write(entry("new"));
    expect(Object.keys(localStorage).sort()).toEqual([`${LOCAL_PENDING_PREFIX}live`, `${LOCAL_PENDING_PREFIX}new`, "lumenfold.other"]);
  });
});
