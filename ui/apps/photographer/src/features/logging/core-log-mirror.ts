// Mirrors the errors the core writes into its own log as records of the
// interface, so that they ship with the interface's own. Only the record's
// target and a panic's source location cross over; the core's message
// never does.
import { createLogger } from "@lumenfold/workspace-core";

import { inShell, requireShell, type Unlisten } from "../shell-bridge/shell";

/** The shell's event carrying each core log line ({message, level 1–5}). */
export const CORE_LOG_EVENT = "log://log";
const ERROR_LEVEL = 5;

const LINE = /^\[[^\]\n]*\]\[[^\]\n]*\]\[([A-Za-z_][\w:-]*)\]\[ERROR\] /;
const PANIC = /^native-core panic on thread '[^\n]*?' at ([\w.-][\w./\\-]*\.(?:cpp|hpp|h):\d+:\d+): /;

const coreLog = createLogger("core");

/** The record's target and, for a panic line, its source location. */
export function describeCoreLine(line: string): { component: string; action?: string } {
  const match = LINE.exec(line);
  if (match === null) return { component: "unknown" };
  const component = match[1]!;
  if (component === "panic") {
    const panic = PANIC.exec(line.slice(match[0].length));
    if (panic !== null) return { component, action: panic[1]! };
  }
  return { component };
}

export function mirrorCoreLogLine(payload: unknown): void {
  if (typeof payload !== "object" || payload === null) return;
  const { message, level } = payload as { message?: unknown; level?: unknown };
  if (typeof level !== "number" || level < ERROR_LEVEL || typeof message !== "string") return;
  const { component, action } = describeCoreLine(message);
  coreLog.error(`Core error logged: ${component}${action !== undefined ? ` ${action}` : ""}`, { component, action });
}

/** Follows the core's log inside the shell; resolves with the function that stops. */
export async function attachCoreErrorMirror(): Promise<Unlisten> {
  if (!inShell()) return () => {};
  try {
    return await requireShell().listen<unknown>(CORE_LOG_EVENT, (event) => mirrorCoreLogLine(event.payload));
  } catch (error) {
    coreLog.warn("Failed to attach core error-log forwarding — core-side errors will not ship", { error });
    return () => {};
  }
}
