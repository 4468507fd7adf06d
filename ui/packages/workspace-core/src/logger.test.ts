import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createLogger, resetLogBusForTests, SHARE_LOGS_KEY, subscribeLogRecords, type LogRecord } from "./logger";
import { makeSafeContext, safeErrorCode, safeErrorName } from "./safe-context";

class ServiceError extends Error {
  constructor(
    message: string,
    readonly code: unknown,
    readonly status: unknown,
    readonly requestId: unknown,
  ) {
    super(message);
    this.name = "ApiError";
  }
}

describe("safe context", () => {
  it("redacts secret keys and e-mail addresses, not identifiers, hashes or counts", () => {
    expect(
      makeSafeContext(
        {
          email: "ann@x.org",
          userId: "u-1",
          accessTokenHash: "abc",
          emailCount: 3,
          nested: { Password: "p", note: "write to ann@x.org" },
          "ann@x.org": "key",
          phoneNumber: "555",
        },
        false,
      ),
    ).toEqual({
      email: "[REDACTED]",
      userId: "u-1",
      accessTokenHash: "abc",
      emailCount: 3,
      nested: { Password: "[REDACTED]", note: "write to [redacted-email]" },
      "[redacted-email]": "key",
      phoneNumber: "[REDACTED]",
    });
  });

  it("flattens the error under the top-level key error, stacks only when asked", () => {
    const cause = new Error("socket closed");
    const error = new ServiceError("No file /Users/ann/a.CR3", "NOT_FOUND", 404, "req-1");
    (error as { cause?: unknown }).cause = cause;
    const withStack = makeSafeContext({ error, engagementId: "e1" }, true);
    expect(withStack).toMatchObject({
      error: "No file [redacted-path].CR3",
      errorName: "ApiError",
      errorCode: "NOT_FOUND",
      httpStatus: 404,
      requestId: "req-1",
      errorCause: { name: "Error", message: "socket closed" },
      engagementId: "e1",
    });
    expect(withStack.stack).toMatch(/^ApiError: No file \[redacted-path\]\.CR3\n\s+at /);
    expect(makeSafeContext({ error }, false).stack).toBeUndefined();
  });

  it("serialises an error elsewhere with its fields, and a cause chain three deep without loops", () => {
    const a = new Error("a");
    const b = new Error("b", { cause: a });
    (a as { cause?: unknown }).cause = b;
    const safe = makeSafeContext({ detail: { failure: new ServiceError("x", "weird code!", Infinity, "bad id") , chain: b } }, false);
    expect(safe.detail).toEqual({
      failure: { name: "ApiError", message: "x" },
      chain: { name: "Error", message: "b", cause: { name: "Error", message: "a", cause: "[Circular]" } },
    });
  });

  it.each<[string, unknown, unknown]>([
    ["a function", () => 1, "[Opaque]"],
    ["a symbol", Symbol("s"), "[Opaque]"],
    ["a map", new Map([[1, 2]]), "[Opaque]"],
    ["a date", new Date(Date.UTC(2026, 8, 14)), "2026-09-14T00:00:00.000Z"],
    ["a big integer", 12345678901234567890n, "12345678901234567890"],
    ["a long array", Array.from({ length: 1_002 }, () => 0), [...Array.from({ length: 1_000 }, () => 0), "[Truncated]"]],
  ])("gives %s a plain form", (_name, value, expected) => {
    expect(makeSafeContext({ value }, false).value).toEqual(expected);
  });

  it("marks cycles, depth, unreadable properties and too many keys", () => {
    const cyclic: Record<string, unknown> = { name: "loop" };
    cyclic.self = cyclic;
    let deep: Record<string, unknown> = { end: true };
    for (let i = 0; i < 70; i++) deep = { deep };
    const unreadable = Object.defineProperty({}, "flaky", {
      enumerable: true,
      get() {
        throw new Error("no");
      },
    });
    const wide = Object.fromEntries(Array.from({ length: 1_001 }, (_, i) => [`k${i}`, i]));
    const safe = makeSafeContext({ cyclic, deep, unreadable, wide }, false);
    expect(safe.cyclic).toEqual({ name: "loop", self: "[Circular]" });
    expect(JSON.stringify(safe.deep)).toContain('"[MaxDepth]"');
    expect(safe.unreadable).toEqual({ flaky: "[Unreadable]" });
    expect(Object.keys(safe.wide as object)).toHaveLength(1_001);
    expect((safe.wide as Record<string, unknown>)["[Truncated]"]).toBe(true);
  });

  it("spends the value budget on nested objects last", () => {
    const bulk = { rows: Array.from({ length: 20 }, () => Array.from({ length: 1_000 }, () => 1)) };
    const safe = makeSafeContext({ bulk, error: new Error("kept"), route: "/x", later: "kept too" }, false);
    expect(safe).toMatchObject({ error: "kept", route: "/x", later: "kept too" });
    expect(JSON.stringify(safe.bulk)).toContain('"[Truncated]"');
    const huge = makeSafeContext({ text: "x".repeat(10_300_000), after: 1 }, false);
    expect([huge.text, huge.after]).toEqual(["[Truncated]", 1]);
  });

  it("reads an unreadable or missing context", () => {
    expect(makeSafeContext(undefined, false)).toEqual({});
    expect(makeSafeContext("text", false)).toEqual({ logContext: "[Unreadable]" });
    const hostile = new Proxy({}, { ownKeys: () => { throw new Error("no"); } });
    expect(makeSafeContext(hostile, false)).toEqual({ logContext: "[Unreadable]" });
  });

  it.each<[unknown, string]>([
    ["TypeError", "TypeError"],
    ["$Custom1", "$Custom1"],
    ["lowercase", "Error"],
    ["Has Space", "Error"],
    [`A${"b".repeat(64)}`, "Error"],
    [42, "Error"],
  ])("names an error %j as %s", (name, expected) => {
    expect(safeErrorName(name)).toBe(expected);
  });

  it.each<[unknown, unknown]>([
    ["NOT_FOUND", "NOT_FOUND"],
    ["network-unavailable", "network-unavailable"],
    ["auth/oauth:token_expired", undefined],
    ["auth:token-expired", "auth:token-expired"],
    ["NotAllowed", "NotAllowed"],
    ["404.01", "404.01"],
    ["600.01", undefined],
    ["Mixed_Case", undefined],
    ["A".repeat(65), undefined],
    [404, undefined],
  ])("keeps the error code %j as %j", (value, expected) => {
    expect(safeErrorCode(value)).toBe(expected);
  });
});

describe("logger", () => {
  let records: LogRecord[];
  beforeEach(() => {
    resetLogBusForTests();
    records = [];
    localStorage.clear();
    for (const level of ["debug", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
    resetLogBusForTests();
  });

  it("hands the last 25 early errors to the first listener, before live records", () => {
    const log = createLogger("start");
    for (let i = 0; i < 30; i++) log.error(`early ${i}`);
    log.warn("an early warning is not held");
    subscribeLogRecords((r) => records.push(r));
    log.info("live");
    expect(records.map((r) => r.message)).toEqual([...Array.from({ length: 25 }, (_, i) => `early ${i + 5}`), "live"]);
    const second: LogRecord[] = [];
    subscribeLogRecords((r) => second.push(r));
    expect(second).toEqual([]);
  });

  it("silences debug and info when usage data is off, never warnings", () => {
    subscribeLogRecords((r) => records.push(r));
    localStorage.setItem(SHARE_LOGS_KEY, "false");
    const log = createLogger("prefs", "debug");
    log.debug("d");
    log.info("i");
    log.warn("w");
    log.fatal("f");
    expect(records.map((r) => [r.level, r.message])).toEqual([
      ["warn", "w"],
      ["fatal", "f"],
    ]);
    expect(console.debug).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith("[prefs] f");
  });

  it("shows records from the logger's level upward but puts all on the bus", () => {
    subscribeLogRecords((r) => records.push(r));
    createLogger("quiet").debug("hidden");
    createLogger("loud", "debug").debug("shown", { n: 1 });
    expect(records.map((r) => r.message)).toEqual(["hidden", "shown"]);
    expect(console.debug).toHaveBeenCalledTimes(1);
    expect(console.debug).toHaveBeenCalledWith("[loud] shown", { n: 1 });
    expect(records[0]!.timestamp).toMatch(/^\d{4}-\d\d-\d\dT/);
  });

  it("puts a logger's extra context beneath each call's own", () => {
    subscribeLogRecords((r) => records.push(r));
    const log = createLogger("publish").withContext({ engagementId: "e1", step: "base", error: new Error("x") });
    log.warn("w", { step: "own" });
    expect(records[0]!.context).toEqual({ engagementId: "e1", step: "own", error: "x", errorName: "Error" });
  });

  it("never throws into its caller", () => {
    subscribeLogRecords(() => {
      throw new Error("listener failed");
    });
    subscribeLogRecords((r) => records.push(r));
    vi.mocked(console.warn).mockImplementationOnce(() => {
      throw new Error("console failed");
    });
    expect(() => createLogger("t").warn("still logged", { a: 1 })).not.toThrow();
    expect(console.warn).toHaveBeenLastCalledWith("[t] still logged", { logContext: "[Unreadable]" });
    expect(records).toHaveLength(1);
  });
});
