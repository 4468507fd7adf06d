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
  const write =
    (sink: (...args: unknown[]) => void) =>
    (message: string, context?: LogContext): void => {
      if (context === undefined) sink(`[${tag}] ${message}`);
      else sink(`[${tag}] ${message}`, context);
    };
  return {
    debug: write(console.debug),
    info: write(console.info),
    warn: write(console.warn),
    error: write(console.error),
  };
}
