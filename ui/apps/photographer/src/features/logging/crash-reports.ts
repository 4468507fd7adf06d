// Crash reports: uncaught errors, unhandled rejections and errors a screen
// hands over. A report names the error and where it happened, never the
// error's message.
import {
  createLogger,
  isStackFrame,
  redactWithin,
  safeErrorCode,
  safeErrorName,
  sanitizeStack,
  type LogContext,
} from "@lumenfold/workspace-core";
import { useCallback } from "react";

export type CrashLevel = "warn" | "error" | "fatal";

export interface CrashOptions {
  level?: CrashLevel;
  component?: string;
  action?: string;
}

const MAX_REPORTS = 50;
const crashLog = createLogger("crash");
let filed = 0;
let filing = false;
let attached = false;

interface Described {
  errorName: string;
  errorCode?: string | number;
  stack?: string;
}

function describe(error: unknown): Described {
  try {
    if (!(error instanceof Error)) return { errorName: "NonError" };
    const name = safeErrorName(error.name);
    const described: Described = { errorName: /(?:Error|Exception)$/.test(name) ? name : "Error" };
    const code = safeErrorCode((error as { code?: unknown }).code);
    if (code !== undefined) described.errorCode = code;
    const stack = typeof error.stack === "string" ? sanitizeStack(error.stack, String(error.message)) : undefined;
    if (stack !== undefined) described.stack = stack;
    return described;
  } catch {
    return { errorName: "UnserializableError" };
  }
}

/** Where crash reports also go: the analytics client's exception capture, when there is one. */
export interface ExceptionSink {
  captureException(error: Error, properties?: Record<string, unknown>): unknown;
}

let sink: ExceptionSink | null = null;

export function setCrashAnalytics(next: ExceptionSink | null): void {
  sink = next;
}

/** Extra properties for analytics: numbers, flags and nulls as they are, texts made safe. */
export function safeExtraProperties(extra: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(extra)) {
    if (value === null || typeof value === "boolean" || (typeof value === "number" && Number.isFinite(value))) {
      out[key] = value;
    } else if (typeof value === "string") {
      if (key === "componentStack") {
        const stack = sanitizeStack(value);
        if (stack !== undefined) out[key] = stack;
      } else if (key === "filename") {
        const file = value.split(/[?#]/, 1)[0]!;
        if (isStackFrame(`    at ${file}:1:1`)) out[key] = file;
      } else {
        out[key] = redactWithin(value, 2_000);
      }
    }
  }
  return out;
}

function substituteError(described: Described): Error {
  const substitute = new Error(described.errorCode !== undefined ? String(described.errorCode) : "Message withheld");
  substitute.name = described.errorName;
  substitute.stack = `${substitute.name}: ${substitute.message}${described.stack !== undefined ? `\n${described.stack}` : ""}`;
  return substitute;
}

/** Files one crash report; at most 50 a page load, and none raised while one is filed. */
export function reportCrash(error: unknown, options: CrashOptions = {}, extra: Record<string, unknown> = {}): void {
  if (filed >= MAX_REPORTS || filing) return;
  filing = true;
  try {
    filed += 1;
    const { errorName, errorCode, stack } = describe(error);
    const context: LogContext = {
      errorName,
      component: options.component ?? "captureException",
      action: options.action ?? "render",
      route: typeof location === "undefined" ? undefined : location.pathname,
    };
    if (errorCode !== undefined) context.errorCode = errorCode;
    if (stack !== undefined) context.stack = stack;
    const message = `Crash captured: ${errorName}${errorCode !== undefined ? ` ${errorCode}` : ""}`;
    crashLog[options.level ?? "error"](message, context);
    sink?.captureException(substituteError({ errorName, errorCode, stack }), safeExtraProperties(extra));
  } catch {
    // Reporting never throws into the code that crashed.
  } finally {
    filing = false;
  }
}

/** The function a screen or an error boundary files its crash reports with. */
export function useCaptureException(): (error: unknown, extra?: Record<string, unknown>, options?: CrashOptions) => void {
  return useCallback((error, extra, options) => reportCrash(error, options, extra), []);
}

/** Listens, once per page, for the window's uncaught errors and unhandled rejections. */
export function attachCrashListeners(target: Window = window): void {
  if (attached) return;
  attached = true;
  target.addEventListener("error", (event: ErrorEvent) => {
    const error = event.error instanceof Error ? event.error : new Error(event.message);
    reportCrash(error, { component: "window", action: "window.error" });
  });
  target.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    reportCrash(event.reason, { component: "window", action: "unhandledrejection" });
  });
}

/** Forgets the page's report count (tests only). */
export function resetCrashReportsForTests(): void {
  filed = 0;
  filing = false;
}
