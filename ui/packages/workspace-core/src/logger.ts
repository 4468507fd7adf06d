// The interface's one logger factory. Each area logs under a fixed tag; the
// context carries identifiers, never personal texts, and errors go under
// the key "error". Records go to the console and onto the in-page record
// bus, from which the shipper takes warnings, errors and fatal records.
import { makeSafeContext, type SafeContext } from "./safe-context";

export type LogLevel = "debug" | "info" | "warn" | "error" | "fatal";
export type LogContext = Record<string, unknown>;

export interface LogRecord {
  level: LogLevel;
  tag: string;
  message: string;
  context: SafeContext;
  /** ISO 8601 time of the logging call. */
  timestamp: string;
}

export interface Logger {
  debug(message: string, context?: LogContext): void;
  info(message: string, context?: LogContext): void;
  warn(message: string, context?: LogContext): void;
  error(message: string, context?: LogContext): void;
  fatal(message: string, context?: LogContext): void;
  /** A logger of the same tag whose records carry `extra` beneath each call's own context. */
  withContext(extra: LogContext): Logger;
}

export const LEVELS: readonly LogLevel[] = ["debug", "info", "warn", "error", "fatal"];

/** The photographer's "usage data" choice: "false" silences debug and info records. */
export const SHARE_LOGS_KEY = "lumenfold-share-improvement-logs";

/** Whether debug and info records are written; absent or unreadable storage counts as yes. */
export function shareImprovementLogsEnabled(): boolean {
  try {
    return globalThis.localStorage?.getItem(SHARE_LOGS_KEY) !== "false";
  } catch {
    return true;
  }
}

// ---- the record bus -----------------------------------------------------------

export type LogListener = (record: LogRecord) => void;

const EARLY_LIMIT = 25;
const listeners = new Set<LogListener>();
let early: LogRecord[] = [];

function deliver(listener: LogListener, record: LogRecord): void {
  try {
    listener(record);
  } catch {
    // A failing listener must not fail the caller that logged.
  }
}

function publish(record: LogRecord): void {
  if (listeners.size === 0) {
    // Before the shipper attaches, errors of start-up wait for it.
    if (record.level === "error" || record.level === "fatal") {
      early.push(record);
      if (early.length > EARLY_LIMIT) early = early.slice(-EARLY_LIMIT);
    }
    return;
  }
  for (const listener of Array.from(listeners)) deliver(listener, record);
}

/** Attaches a listener to the record bus; returns the function that detaches it. */
export function subscribeLogRecords(listener: LogListener): () => void {
  const first = listeners.size === 0;
  listeners.add(listener);
  if (first && early.length > 0) {
    const waiting = early;
    early = [];
    for (const record of waiting) deliver(listener, record);
  }
  return () => {
    listeners.delete(listener);
  };
}

/** Forgets listeners and held records (tests only). */
export function resetLogBusForTests(): void {
  listeners.clear();
  early = [];
}

// ---- loggers -----------------------------------------------------------------------

const CONSOLE_METHOD = { debug: "debug", info: "info", warn: "warn", error: "error", fatal: "error" } as const;

function writeConsole(level: LogLevel, tag: string, message: string, context: SafeContext): void {
  const method = CONSOLE_METHOD[level];
  const label = `[${tag}] ${message}`;
  try {
    // Looked up on each call, so that a replaced console receives the records.
    if (Object.keys(context).length === 0) console[method](label);
    else console[method](label, context);
  } catch {
    try {
      console[method](label, { logContext: "[Unreadable]" });
    } catch {
      // Nothing more to try: logging never throws into its caller.
    }
  }
}

function makeLogger(tag: string, threshold: LogLevel, extra: SafeContext): Logger {
  const shown = LEVELS.indexOf(threshold);
  const write =
    (level: LogLevel) =>
    (message: string, context?: LogContext): void => {
      try {
        if ((level === "debug" || level === "info") && !shareImprovementLogsEnabled()) return;
        const own = makeSafeContext(context, level === "error" || level === "fatal");
        const safe = Object.keys(extra).length === 0 ? own : { ...extra, ...own };
        if (LEVELS.indexOf(level) >= shown) writeConsole(level, tag, message, safe);
        publish({ level, tag, message, context: safe, timestamp: new Date().toISOString() });
      } catch {
        // Logging never throws into its caller.
      }
    };
  return {
    debug: write("debug"),
    info: write("info"),
    warn: write("warn"),
    error: write("error"),
    fatal: write("fatal"),
    withContext: (more) => makeLogger(tag, threshold, { ...extra, ...makeSafeContext(more, false) }),
  };
}

/** A logger under `tag`; the console shows its records from `level` upward. */
export function createLogger(tag: string, level: LogLevel = "info"): Logger {
  return makeLogger(tag, level, {});
}
