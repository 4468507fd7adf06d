// The self-update state of the dashboard: checks the feed when the frame
// mounts, every poll interval and when the network is back, and installs an
// update on request, always asking the service's policy first.
import { useApiClient } from "@lumenfold/api-client";
import { createLogger, redactWithin } from "@lumenfold/workspace-core";
import { useCallback, useEffect, useRef, useState } from "react";

import { logToCore } from "../logging/run-health";
import { inShell } from "../shell-bridge/shell";
import { checkForUpdate, probeInstallLocation, relaunch, type DownloadEvent, type UpdateCandidate } from "./shell-updater";
import { classifyUpdateError, UPDATE_LOG_CODES, updateErrorText, type UpdateFailureCause } from "./update-errors";
import { decideUpdate, fetchUpdatePolicy } from "./update-policy";

export type UpdateStatus =
  | "idle"
  | "checking"
  | "available"
  | "upToDate"
  | "downloading"
  | "readyToRestart"
  | "error"
  | "paused";

export interface UpdateProgress {
  downloadedBytes: number;
  totalBytes?: number;
  /** A whole number from 0 to 100, when the total is known. */
  pct?: number;
}

export interface AppUpdateState {
  status: UpdateStatus;
  availableVersion?: string;
  currentVersion?: string;
  progress?: UpdateProgress;
  failureCause?: UpdateFailureCause;
  installLocationReadOnly: boolean;
}

export interface UseAppUpdateOptions {
  pollIntervalMs?: number;
  /** False while work runs that an update must not interrupt (a gallery publish). */
  canInterrupt?: boolean;
  policyTimeoutMs?: number;
}

export interface AppUpdate extends AppUpdateState {
  checkNow(): Promise<void>;
  downloadAndInstall(): Promise<void>;
  dismiss(): void;
}

export const DEFAULT_POLL_INTERVAL_MS = 21_600_000;
export const DEFAULT_POLICY_TIMEOUT_MS = 10_000;
const DETAIL_LIMIT = 500;

const log = createLogger("updates/use-app-update");

// The read-only finding is logged once per page.
let readOnlyLogged = false;

const INITIAL: AppUpdateState = { status: "idle", installLocationReadOnly: false };

export function useAppUpdate(options: UseAppUpdateOptions = {}): AppUpdate {
  const pollIntervalMs = options.pollIntervalMs ?? DEFAULT_POLL_INTERVAL_MS;
  const policyTimeoutMs = options.policyTimeoutMs ?? DEFAULT_POLICY_TIMEOUT_MS;
  const canInterrupt = options.canInterrupt ?? true;
  const client = useApiClient();
  const [state, setState] = useState<AppUpdateState>(INITIAL);

  const candidate = useRef<UpdateCandidate | null>(null);
  const mounted = useRef(false);
  const checking = useRef(false);
  const installing = useRef(false);
  // Counts installs started, so a check that outlives one gives up.
  const installGeneration = useRef(0);
  const latest = useRef({ client, policyTimeoutMs, canInterrupt });
  latest.current = { client, policyTimeoutMs, canInterrupt };

  const update = useCallback((change: Partial<AppUpdateState> | ((s: AppUpdateState) => Partial<AppUpdateState>)) => {
    if (!mounted.current) return;
    setState((s) => ({ ...s, ...(typeof change === "function" ? change(s) : change) }));
  }, []);

  const checkNow = useCallback(async () => {
    if (!inShell() || checking.current || installing.current) return;
    checking.current = true;
    const generation = installGeneration.current;
    const stale = () => !mounted.current || installGeneration.current !== generation;
    try {
      update({ status: "checking", failureCause: undefined });
      const { client: api, policyTimeoutMs: timeoutMs } = latest.current;
      const policy = await fetchUpdatePolicy(api, timeoutMs, log);
      if (stale()) return;
      if (policy === null) {
        candidate.current = null;
        update({ status: "idle" });
        return;
      }
      if (policy.channel !== "stable") log.debug("update policy channel not honoured", { channel: policy.channel });
      if (policy.paused) {
        candidate.current = null;
        update({ status: "idle" });
        log.debug("update check skipped: kill switch paused");
        return;
      }
      let found: UpdateCandidate | null;
      try {
        found = await checkForUpdate();
      } catch (error) {
        if (stale()) return;
        log.warn("update check failed", { error });
        update({ status: "idle" });
        return;
      }
      if (stale()) return;
      if (found === null) {
        candidate.current = null;
        update({ status: "upToDate" });
        return;
      }
      if (decideUpdate(policy, found.version) === "pinnedMismatch") {
        candidate.current = null;
        update({ status: "upToDate" });
        log.debug("update suppressed: pinned version", { pinnedVersion: policy.pinnedVersion, candidateVersion: found.version });
        return;
      }
      candidate.current = found;
      let readOnly = false;
      try {
        readOnly = probeInstallLocation(found);
      } catch (error) {
        log.debug("install location probe failed", { error });
      }
      if (readOnly && !readOnlyLogged) {
        readOnlyLogged = true;
        log.warn("update offered from a read-only install location", {
          errorCode: UPDATE_LOG_CODES.installLocation,
          component: "updates",
          action: "preflight",
        });
      }
      update({
        status: "available",
        availableVersion: found.version,
        currentVersion: found.currentVersion,
        installLocationReadOnly: readOnly,
      });
    } finally {
      checking.current = false;
    }
  }, [update]);

  const reportFailure = useCallback(
    (error: unknown, cause: UpdateFailureCause, action: "install" | "relaunch", version: string) => {
      log.error("update download/install failed", { error, errorCode: UPDATE_LOG_CODES[cause], component: "updates", action });
      void logToCore("warn", "updates", "update download/install failed", {
        cause,
        detail: redactWithin(updateErrorText(error), DETAIL_LIMIT),
        version,
      });
    },
    [],
  );

  const downloadAndInstall = useCallback(async () => {
    const chosen = candidate.current;
    if (!inShell() || chosen === null || !latest.current.canInterrupt || installing.current) return;
    installing.current = true;
    installGeneration.current += 1;
    try {
      update({ status: "downloading", progress: { downloadedBytes: 0 }, failureCause: undefined });
      const policy = await fetchUpdatePolicy(latest.current.client, latest.current.policyTimeoutMs, log);
      if (policy === null) {
        log.error("update download/install failed", {
          errorCode: UPDATE_LOG_CODES.policyUnavailable,
          component: "updates",
          action: "install",
        });
        update({ status: "error", failureCause: "policyUnavailable" });
        return;
      }
      const decision = decideUpdate(policy, chosen.version);
      if (decision !== "allow") {
        candidate.current = null;
        update({ status: "paused" });
        log.debug("update install blocked by kill switch", { decision, channel: policy.channel, candidateVersion: chosen.version });
        return;
      }
      const onEvent = (event: DownloadEvent) =>
        update((s) => {
          const progress = s.progress ?? { downloadedBytes: 0 };
          if (event.event === "Started") {
            const total = typeof event.data?.contentLength === "number" ? event.data.contentLength : undefined;
            return { progress: { downloadedBytes: progress.downloadedBytes, totalBytes: total, pct: total === undefined ? undefined : 0 } };
          }
          if (event.event === "Progress") {
            const downloadedBytes = progress.downloadedBytes + event.data.chunkLength;
            const { totalBytes } = progress;
            const pct = totalBytes !== undefined && totalBytes > 0 ? Math.min(100, Math.round((downloadedBytes / totalBytes) * 100)) : progress.pct;
            return { progress: { downloadedBytes, totalBytes, pct } };
          }
          return { progress: { ...progress, pct: 100 } };
        });
      try {
        await chosen.downloadAndInstall(onEvent);
      } catch (error) {
        const cause = classifyUpdateError(error);
        reportFailure(error, cause, "install", chosen.version);
        update({ status: "error", failureCause: cause });
        return;
      }
      update({ status: "readyToRestart" });
      try {
        await relaunch();
      } catch (error) {
        reportFailure(error, "relaunch", "relaunch", chosen.version);
        update({ status: "error", failureCause: "relaunch" });
      }
    } finally {
      installing.current = false;
    }
  }, [update, reportFailure]);

  const dismiss = useCallback(() => {
    update((s) =>
      (s.status === "error" && s.failureCause === "relaunch") || s.status === "paused"
        ? { status: "idle", failureCause: undefined }
        : {},
    );
  }, [update]);

  useEffect(() => {
    mounted.current = true;
    if (!inShell()) {
      return () => {
        mounted.current = false;
      };
    }
    void checkNow();
    const timer = setInterval(() => void checkNow(), pollIntervalMs);
    const online = () => void checkNow();
    window.addEventListener("online", online);
    return () => {
      mounted.current = false;
      clearInterval(timer);
      window.removeEventListener("online", online);
    };
  }, [checkNow, pollIntervalMs]);

  return { ...state, checkNow, downloadAndInstall, dismiss };
}
