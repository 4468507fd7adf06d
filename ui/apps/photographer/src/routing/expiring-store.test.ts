import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createExpiringStore } from "./expiring-store";
import { isUsableReturnPath } from "./safe-return-path";

const KEY = "lumenfold.photographer.next";
const HOUR = 60 * 60 * 1000;

describe("createExpiringStore", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-03-01T10:00:00Z"));
    localStorage.clear();
    sessionStorage.clear();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("keeps a value for its lifetime and gives it back once", () => {
    const next = createExpiringStore(KEY, isUsableReturnPath, { storage: "local", ttlMs: HOUR });
    next.store("/dashboard/orders?tab=open");
    expect(localStorage.getItem(KEY)).toBe(`${Date.now() + HOUR}:/dashboard/orders?tab=open`);
    vi.advanceTimersByTime(HOUR);
    expect(next.take()).toBe("/dashboard/orders?tab=open");
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(next.take()).toBeUndefined();
  });

  it("removes and ignores a value whose time has passed", () => {
    const next = createExpiringStore(KEY, isUsableReturnPath, { storage: "local", ttlMs: HOUR });
    next.store("/dashboard/orders");
    vi.advanceTimersByTime(HOUR + 1);
    expect(next.take()).toBeUndefined();
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    ["a refused value", `${Date.now() + HOUR}:/login`],
    ["no expiry", "/dashboard"],
    ["a malformed expiry", "12x:/dashboard"],
    ["a negative expiry", "-99999999999999:/dashboard"],
  ])("gives nothing for an entry with %s", (_name, entry) => {
    localStorage.setItem(KEY, entry);
    const next = createExpiringStore(KEY, isUsableReturnPath, { storage: "local", ttlMs: HOUR });
    expect(next.take()).toBeUndefined();
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("removes the key when a refused value is stored", () => {
    const next = createExpiringStore(KEY, isUsableReturnPath, { storage: "local", ttlMs: HOUR });
    next.store("/dashboard");
    next.store("//evil.example");
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("keeps the bare value in session storage without a lifetime", () => {
    const store = createExpiringStore("k", isUsableReturnPath, { now: () => 5 });
    store.store("/dashboard/a:b");
    expect(sessionStorage.getItem("k")).toBe("/dashboard/a:b");
    expect(store.take()).toBe("/dashboard/a:b");
  });

  it("degrades to nothing when storage refuses access", () => {
    const refuse = () => {
      throw new DOMException("denied", "SecurityError");
    };
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(refuse);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(refuse);
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(refuse);
    const next = createExpiringStore(KEY, isUsableReturnPath, { storage: "local", ttlMs: HOUR });
    expect(() => next.store("/dashboard")).not.toThrow();
    expect(() => next.clear()).not.toThrow();
    expect(next.take()).toBeUndefined();
  });
});
