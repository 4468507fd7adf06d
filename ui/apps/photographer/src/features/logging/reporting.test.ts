import { resetLogBusForTests, subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { ShellIpc } from "../shell-bridge/shell";
import { attachCoreErrorMirror, CORE_LOG_EVENT, describeCoreLine, mirrorCoreLogLine } from "./core-log-mirror";
import { reportCrash, resetCrashReportsForTests, safeExtraProperties, setCrashAnalytics } from "./crash-reports";
import { checkUncleanExit, logToCore } from "./run-health";

let records: LogRecord[];

function installShell(invoke: ShellIpc["invoke"], listen?: ShellIpc["listen"]): void {
  window.__LUMENFOLD_IPC__ = {
    invoke,
    listen: listen ?? (() => Promise.resolve(() => {})),
    convertFileSrc: (p) => p,
  };
}

beforeEach(() => {
  resetLogBusForTests();
  resetCrashReportsForTests();
  records = [];
  subscribeLogRecords((r) => records.push(r));
  for (const level of ["debug", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  delete window.__LUMENFOLD_IPC__;
  vi.restoreAllMocks();
});

const STAMP = "[2026-09-14][08:30:00]";

describe("core error mirror", () => {
  it.each([
    [`${STAMP}[imaging::culling][ERROR] bucket 4 failed for Ann`, { component: "imaging::culling" }],
    [
      `${STAMP}[panic][ERROR] native-core panic on thread 'cull-2' at src/imaging/culling/pick_policy.cpp:118:9: index out of range`,
      { component: "panic", action: "src/imaging/culling/pick_policy.cpp:118:9" },
    ],
    [`${STAMP}[panic][ERROR] native-core panic on thread 'main' at include/x.hpp:1:2: boom`, { component: "panic", action: "include/x.hpp:1:2" }],
    [`${STAMP}[panic][ERROR] native-core panic on thread 'main' at /home/ann/src/x.cpp:1:2: boom`, { component: "panic" }],
    [`${STAMP}[panic][ERROR] Core panic on thread 'main' at src/x.cpp:1:2: boom`, { component: "panic" }],
    [`${STAMP}[run_marker][WARN] x`, { component: "unknown" }],
    ["free text", { component: "unknown" }],
  ])("reads %s", (line, expected) => {
    expect(describeCoreLine(line)).toEqual(expected);
  });

  it("logs errors only, without the core's message", () => {
    mirrorCoreLogLine({ level: 4, message: `${STAMP}[ipc::emit][WARN] slow` });
    mirrorCoreLogLine({
      level: 5,
      message: `${STAMP}[panic][ERROR] native-core panic on thread 'w' at src/lib.cpp:3:4: ann@x.org`,
    });
    expect(records.map((r) => [r.tag, r.level, r.message, r.context])).toEqual([
      ["core", "error", "Core error logged: panic src/lib.cpp:3:4", { component: "panic", action: "src/lib.cpp:3:4" }],
    ]);
  });

  it("follows the shell's log event and warns when it cannot", async () => {
    let deliver: ((e: { event: string; payload: unknown }) => void) | undefined;
    installShell(
      () => Promise.resolve(null),
      (event, handler) => {
        expect(event).toBe(CORE_LOG_EVENT);
        deliver = handler as typeof deliver;
        return Promise.resolve(() => {});
      },
    );
    await attachCoreErrorMirror();
    deliver!({ event: CORE_LOG_EVENT, payload: { level: 5, message: `${STAMP}[run_marker][ERROR] x` } });
    expect(records[0]!.message).toBe("Core error logged: run_marker");

    installShell(() => Promise.resolve(null), () => Promise.reject(new Error("no events")));
    await attachCoreErrorMirror();
    expect(records[1]).toMatchObject({
      level: "warn",
      message: "Failed to attach core error-log forwarding — core-side errors will not ship",
      context: { error: "no events" },
    });
  });
});

describe("crash reports", () => {
  it("names the error and where it happened, never its message", () => {
    const error = Object.assign(new TypeError("Cannot read ann@x.org's file"), { code: "ERR_BAD" });
    error.stack = `TypeError: ${error.message}\n    at render (app://localhost/assets/index.js:1:2)`;
    reportCrash(error, { component: "RouteErrorScreen", action: "route" });
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({
      tag: "crash",
      level: "error",
      message: "Crash captured: TypeError ERR_BAD",
      context: {
        errorName: "TypeError",
        errorCode: "ERR_BAD",
        stack: "    at render (app://localhost/assets/index.js:1:2)",
        component: "RouteErrorScreen",
        action: "route",
        route: "/",
      },
    });
    expect(JSON.stringify(records[0])).not.toContain("ann");
  });

  it("names thrown values that are not errors, and stops at 50 reports a page", () => {
    reportCrash("a string", { level: "fatal" });
    expect(records[0]).toMatchObject({ level: "fatal", message: "Crash captured: NonError", context: { component: "captureException", action: "render" } });
    for (let i = 0; i < 60; i++) reportCrash(new Error(`e${i}`));
    expect(records).toHaveLength(50);
  });
});

describe("crash reports to analytics", () => {
  afterEach(() => setCrashAnalytics(null));

  it("hands over a substitute error without the message, and safe extras", () => {
    const captured: Array<[Error, Record<string, unknown> | undefined]> = [];
    setCrashAnalytics({ captureException: (error, properties) => captured.push([error, properties]) });
    const error = new Error("Lost /Users/ann/a.CR3");
    error.stack = `Error: ${error.message}\n    at load (app://localhost/assets/index.js:4:2)`;
    reportCrash(error, {}, { retries: 2, fatal: false, note: "for ann@x.org", object: { a: 1 } });
    const [substitute, properties] = captured[0]!;
    expect([substitute.name, substitute.message]).toEqual(["Error", "Message withheld"]);
    expect(substitute.stack).toBe("Error: Message withheld\n    at load (app://localhost/assets/index.js:4:2)");
    expect(properties).toEqual({ retries: 2, fatal: false, note: "for [redacted-email]" });
    reportCrash(Object.assign(new TypeError("x"), { code: "E_FETCH" }));
    expect([captured[1]![0].name, captured[1]![0].message]).toEqual(["TypeError", "E_FETCH"]);
  });

  it.each<[string, unknown, unknown]>([
    ["componentStack", "\n    at Grid (app://localhost/assets/index.js:1:2)\n    at div", "    at Grid (app://localhost/assets/index.js:1:2)"],
    ["filename", "app://localhost/assets/index.js?v=1#x", "app://localhost/assets/index.js"],
    ["filename", "https://evil.test/page.html", undefined],
    ["value", null, null],
  ])("keeps %s %j as %j", (key, value, expected) => {
    expect(safeExtraProperties({ [key]: value })[key]).toEqual(expected);
  });
});

describe("run health", () => {
  it.each<[string, () => Promise<unknown>, string | undefined]>([
    ["a report", () => Promise.resolve({ previousAppVersion: "0.12.4" }), "Previous run did not exit cleanly (v0.12.4)"],
    ["a report without a version", () => Promise.resolve({}), "Previous run did not exit cleanly (vunknown)"],
    ["no report", () => Promise.resolve(null), undefined],
    ["a failure", () => Promise.reject({ code: "internal", message: "x" }), undefined],
  ])("checks the previous run: %s", async (_name, answer, warning) => {
    installShell(answer);
    await checkUncleanExit();
    const warnings = records.filter((r) => r.level === "warn");
    expect(warnings.map((r) => r.message)).toEqual(warning === undefined ? [] : [warning]);
    if (warning !== undefined) expect(warnings[0]!.context).toEqual({ component: "run-marker", action: "unclean-exit" });
  });

  it("writes into the core's log and swallows every failure", async () => {
    const invoke = vi.fn(() => Promise.resolve(null));
    installShell(invoke);
    await logToCore("warn", "updater", "Update failed");
    expect(invoke).toHaveBeenCalledWith("log_event", { args: { level: "warn", tag: "updater", message: "Update failed", meta: {} } });
    installShell(() => Promise.reject("refused"));
    await expect(logToCore("error", "t", "m")).resolves.toBeUndefined();
    delete window.__LUMENFOLD_IPC__;
    await expect(logToCore("error", "t", "m")).resolves.toBeUndefined();
  });
});
