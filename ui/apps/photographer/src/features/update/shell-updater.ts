// The shell's updater and relaunch, as the banner uses them.
import { invokeShell, requireShell } from "../shell-bridge/shell";

export const UPDATE_PROGRESS_EVENT = "updater://download-progress";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

export interface UpdateCandidate {
  version: string;
  currentVersion: string;
  /** Whether the shell found the program's folder unwritable. */
  installLocationReadOnly?: boolean;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

interface CheckAnswer {
  version: string;
  currentVersion: string;
  installLocationReadOnly?: unknown;
}

/** Asks the feed for a newer release: null when there is none. */
export async function checkForUpdate(): Promise<UpdateCandidate | null> {
  const answer = await invokeShell<CheckAnswer | null>("updater|check");
  if (answer === null || answer === undefined) return null;
  return {
    version: answer.version,
    currentVersion: answer.currentVersion,
    ...(typeof answer.installLocationReadOnly === "boolean" ? { installLocationReadOnly: answer.installLocationReadOnly } : {}),
    async downloadAndInstall(onEvent) {
      const stop = await requireShell().listen<DownloadEvent>(UPDATE_PROGRESS_EVENT, (event) => onEvent(event.payload));
      try {
        await invokeShell<void>("updater|download_and_install");
      } finally {
        stop();
      }
    },
  };
}

/**
 * Whether the candidate would be installed into a location the program
 * cannot replace: the folder the program runs from is not writable.
 * Throws when the shell did not say.
 */
export function probeInstallLocation(candidate: UpdateCandidate): boolean {
  if (candidate.installLocationReadOnly === undefined) throw new Error("the shell did not report the install location");
  return candidate.installLocationReadOnly;
}

export function relaunch(): Promise<void> {
  return invokeShell<void>("process|restart");
}
