// Start-up checks of the shell's run: an unclean exit of the previous run,
// and log lines written into the core's own log file.
import { createLogger, type LogContext } from "@lumenfold/workspace-core";

import { invokeCommand, invokeCommandVoid } from "../shell-bridge/command-bridge";
import type { UncleanExitReport } from "../shell-bridge/core-commands";
import { inShell } from "../shell-bridge/shell";

const runHealth = createLogger("run-health");

/** Asks the core once whether the previous run ended without a clean exit. */
export async function checkUncleanExit(): Promise<void> {
  if (!inShell()) return;
  try {
    const report = await invokeCommand<UncleanExitReport | null>("take_unclean_exit_report");
    if (report === null || report === undefined) return;
    const version = typeof report.previousAppVersion === "string" ? report.previousAppVersion : "unknown";
    runHealth.warn(`Previous run did not exit cleanly (v${version})`, { component: "run-marker", action: "unclean-exit" });
  } catch {
    runHealth.debug("take_unclean_exit_report failed");
  }
}

/**
 * Writes one line into the core's application log, the file the
 * photographer exports for support. Never fails, outside the shell too.
 */
export async function logToCore(
  level: "debug" | "info" | "warn" | "error",
  tag: string,
  message: string,
  meta: LogContext = {},
): Promise<void> {
  try {
    await invokeCommandVoid("log_event", { args: { level, tag, message, meta } });
  } catch {
    // The core's log is a convenience; the interface's own log has the record.
  }
}
