// The interface's one logger factory. Each area logs under a fixed tag; the
// context carries identifiers, never personal texts, and errors go under
// the key "error".
export type LogContext = Record<string, unknown>;

export interface Logger {
  debug(message: string, context?: LogContext): void;
  info(message: string, context?: LogContext): void;
  warn(message: string, context?: LogContext): void;
  error(message: string, context?: LogContext): void;
}

export function createLogger(tag: string): Logger {
  // The console method is looked up on each call, so that a replaced
  // console (in tests, or by a log shipper) receives the records.
  const write =
    (level: "debug" | "info" | "warn" | "error") =>
    (message: string, context?: LogContext): void => {
      if (context === undefined) console[level](`[${tag}] ${message}`);
      else console[level](`[${tag}] ${message}`, context);
    };
  return { debug: write("debug"), info: write("info"), warn: write("warn"), error: write("error") };
}
