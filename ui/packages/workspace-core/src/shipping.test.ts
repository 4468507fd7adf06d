import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { clientLogBatchBody, shippedRecordBody } from "../../../tests/standins/request-schemas";
import { createLogBatcher } from "./batcher";
import type { LogRecord } from "./logger";
import { makeSafeContext } from "./safe-context";
import { buildShippedRecord } from "./shipped-record";

const AT = "2026-09-14T08:30:00.000Z";

function record(message: string, context: Record<string, unknown> = {}, level: LogRecord["level"] = "warn"): LogRecord {
  return { level, tag: "test", message, context: makeSafeContext(context, true), timestamp: AT };
}

class ApiError extends Error {
  constructor(
    message: string,
    readonly code: string,
    readonly status: number,
    readonly requestId: string,
  ) {
    super(message);
    this.name = "ApiError";
  }
}

describe("shipped records", () => {
  it("drops records below warn", () => {
    expect(buildShippedRecord(record("x", {}, "info"))).toBeUndefined();
    expect(buildShippedRecord(record("x", {}, "debug"))).toBeUndefined();
  });

  it("replaces a raw photo path and keeps the rest of the message", () => {
    expect(buildShippedRecord(record("  Import failed for /Volumes/EOS_DIGITAL/DCIM/100CANON/IMG_0042.CR3 (locked)  "))).toEqual({
      level: "warn",
      tag: "test",
      message: "Import failed for [redacted-path].CR3 (locked)",
      occurredAt: AT,
    });
    expect(buildShippedRecord(record("   "))!.message).toBe("unknown error");
  });

  it("ships identifier fields only", () => {
    const shipped = buildShippedRecord(
      record("w", {
        engagementId: "eng_42abc",
        schoolId: "has a blank",
        galleryId: "https://x.test/g",
        orderId: "C:\\orders",
        route: "/engagements/eng_42abc?tab=photos#top",
        httpStatus: 409,
        online: false,
        viewport: null,
        somethingElse: "kept nowhere",
      }),
    );
    expect(shipped!.context).toEqual({
      engagementId: "eng_42abc",
      route: "/engagements/eng_42abc",
      httpStatus: 409,
      online: false,
      viewport: null,
    });
  });

  it("never ships the service's own error text, but ships a contract mismatch's", () => {
    const service = buildShippedRecord(
      record("API query failed", { error: new ApiError("Engagement of Ann Lee not found", "NOT_FOUND", 404, "req-9") }, "error"),
    );
    expect(service!.context).toEqual({ errorName: "ApiError", errorCode: "NOT_FOUND", httpStatus: 404, requestId: "req-9" });
    const mismatch = buildShippedRecord(
      record("API query failed", {
        error: new ApiError("Response did not match the expected contract at $.data.0.id (invalid_type)", "RESPONSE_CONTRACT_MISMATCH", 200, "r"),
      }),
    );
    expect(mismatch!.context!.errorMessage).toBe("Response did not match the expected contract at $.data.0.id (invalid_type)");
  });

  it("cleans an error message: queries, bearer tokens, blanks and length", () => {
    const error = new Error(`GET https://api.test/x?token=abc#f failed\n\twith   Bearer abc.def ${"z".repeat(300)}`);
    error.name = "FetchException";
    const shipped = buildShippedRecord(record("w", { error }));
    expect(shipped!.context!.errorName).toBe("FetchException");
    expect(shipped!.context!.errorMessage).toBe(`GET https://api.test/x failed with Bearer [redacted] ${"z".repeat(300)}`.slice(0, 200));
    const oddName = new Error("x");
    oddName.name = "Oops";
    expect(buildShippedRecord(record("w", { error: oddName }))!.context!.errorName).toBe("Error");
  });

  it.each([
    ["quoted or missing credentials stay", 'auth Bearer "x" and Bearer', 'auth Bearer "x" and Bearer'],
    ["credentials after any blanks", "Bearer\n\ttok1 then XBearer  'q' Bearer t2'", "Bearer [redacted] then XBearer 'q' Bearer [redacted]'"],
    ["wide and odd blanks", "  \u00a0lead\u2028and\u3000wide\ufeff  ", "lead and wide"],
  ])("cleans an error message: %s", (_name, message, expected) => {
    expect(buildShippedRecord(record("w", { error: new Error(message) }))!.context!.errorMessage).toBe(expected);
  });

  // Redaction runs on a text cut to what it scans, and the cut to the
  // record's limit comes after it.
  it.each([
    ["an address across the message limit", `${"x".repeat(1_990)} ann.lee@example.org`, "message"],
    ["replacements longer than the addresses", "a@b.co ".repeat(400), "message"],
    ["an address in a text over 20,000 characters", `ann.lee@example.org ${"y".repeat(25_000)}`, "message"],
  ])("keeps a record within limits and redacted: %s", (_name, text) => {
    const shipped = buildShippedRecord(record(text))!;
    expect(shipped.message.length).toBeLessThanOrEqual(2_000);
    expect(shipped.message).not.toMatch(/@|ann\.lee/);
    expect(shippedRecordBody.safeParse(shipped).success).toBe(true);
  });

  it("ships the frames of a stack only, redacted, under the service's limits", () => {
    const error = new Error("Cannot open /Users/ann/secret plans.txt\n    at fake (/srv/x.js:1:1)");
    error.stack = [
      `Error: ${error.message}`,
      "    at openFile (app://localhost/assets/index-a1.js:10:20)",
      "user typed ann@example.org here",
      "    at run (/Users/ann/app/main.js:3:4)",
    ].join("\n");
    const shipped = buildShippedRecord(record("e", { error }, "error"))!;
    expect(shipped.stack).toBe("    at openFile (app://localhost/assets/index-a1.js:10:20)\n    at run ([redacted-path].js:3:4)");
    const many = new Error("m");
    many.stack = `Error: m\n${"    at f (app://localhost/assets/a.js:1:2)\n".repeat(500)}`;
    expect(buildShippedRecord(record("e", { error: many }, "error"))!.stack!.length).toBeLessThanOrEqual(8_000);
  });
});

describe("batcher", () => {
  let sent: Array<{ records: LogRecord[]; droppedCount: number }>;
  let failNext: boolean;
  const transport = async (records: LogRecord[], droppedCount: number) => {
    if (failNext) {
      failNext = false;
      throw new Error("offline");
    }
    sent.push({ records, droppedCount });
  };

  beforeEach(() => {
    vi.useFakeTimers();
    sent = [];
    failNext = false;
  });
  afterEach(() => vi.useRealTimers());

  it("collapses identical records into a repeat count, flushed by the timer", async () => {
    const batcher = createLogBatcher({ transport });
    for (let i = 0; i < 30; i++) batcher.enqueue(record("same warning"));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sent).toHaveLength(1);
    expect(sent[0]!.records).toHaveLength(1);
    expect(sent[0]!.records[0]!.context.repeatCount).toBe(30);
    expect(buildShippedRecord(sent[0]!.records[0]!)!.context).toEqual({ repeatCount: 30 });
    batcher.stop();
  });

  it("accepts 500 records a page load and none after stopping", async () => {
    const batcher = createLogBatcher({ transport });
    for (let i = 0; i < 501; i++) batcher.enqueue(record(`r${i}`));
    expect(batcher.droppedCount).toBe(301); // 300 pushed out of the queue, 1 over the page's share
    batcher.stop();
    batcher.enqueue(record("late"));
    expect(batcher.droppedCount).toBe(302);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(sent).toEqual([]);
  });

  it("drops the oldest of 250 distinct records and reports them with each batch", async () => {
    const batcher = createLogBatcher({ transport });
    for (let i = 0; i < 250; i++) batcher.enqueue(record(`distinct ${i}`));
    failNext = true;
    await batcher.flush();
    expect(sent).toHaveLength(9);
    expect(sent[0]!.records[0]!.message).toBe("distinct 70");
    expect(sent.map((b) => b.droppedCount)).toEqual(Array(9).fill(70));
    expect(sent.every((b) => b.records.length === 20)).toBe(true);
    batcher.stop();
  });

  it("runs one flush at a time; records logged meanwhile go with a later batch", async () => {
    let release: () => void = () => {};
    const order: string[] = [];
    const batcher = createLogBatcher({
      transport: async (records) => {
        order.push(records.map((r) => r.message).join(","));
        if (order.length === 1) await new Promise<void>((resolve) => (release = resolve));
      },
    });
    batcher.enqueue(record("a"));
    const first = batcher.flush();
    batcher.enqueue(record("b"));
    const second = batcher.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(order).toEqual(["a"]);
    release();
    await Promise.all([first, second]);
    expect(order).toEqual(["a", "b"]);
    batcher.stop();
  });

  it("builds batches the service accepts", async () => {
    const batcher = createLogBatcher({ transport });
    batcher.enqueue(record("with context", { engagementId: "e1", email: "ann@x.org", error: new Error("/Users/ann/a.jpg") }, "error"));
    await batcher.flush();
    const records = sent[0]!.records.map(buildShippedRecord);
    const body = {
      source: "photographer-web",
      appVersion: "0.13.0",
      platform: "web",
      sessionId: "s",
      clientTimestamp: AT,
      records,
      droppedCount: sent[0]!.droppedCount,
    };
    expect(clientLogBatchBody.safeParse(body).error).toBeUndefined();
    batcher.stop();
  });
});
