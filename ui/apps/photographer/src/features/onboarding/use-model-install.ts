// The install run of the model step: the free-space check, which models are
// already installed, the install starts, and the core's progress events.
import { createLogger } from "@lumenfold/workspace-core";
import { useCallback, useEffect, useRef, useState } from "react";

import { APP_EVENTS, shellEvent } from "../shell-bridge/app-events";
import { invokeCore, type DiskSpaceReport } from "../shell-bridge/core-commands";
import { useAppEvent } from "../shell-bridge/use-app-event";
import { modelProgressEventSchema, stateOfEvent, type ManifestModel, type ModelState } from "./model-install-state";

const log = createLogger("onboarding");
const modelProgress = shellEvent<unknown>(APP_EVENTS.modelDownloadProgress);

export type DiskState =
  | { kind: "idle" }
  /** A check runs; `previous` is the refusal shown while it runs again. */
  | { kind: "checking"; previous?: DiskRefusal }
  | { kind: "ok" }
  | DiskRefusal;

export type DiskRefusal =
  | { kind: "short"; report: DiskSpaceReport }
  /** The core could not tell how much space is free. */
  | { kind: "unknown" };

export interface ModelInstall {
  disk: DiskState;
  states: Record<string, ModelState>;
  /** Runs the check and the install again (the disk message's "Check again"). */
  checkAgain(): void;
  /** Forgets failed states and installs again from a freshly fetched list. */
  retryFailed(models: readonly ManifestModel[]): void;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function useModelInstall(models: readonly ManifestModel[] | undefined): ModelInstall {
  const [disk, setDisk] = useState<DiskState>({ kind: "idle" });
  const [states, setStates] = useState<Record<string, ModelState>>({});
  const started = useRef(false);
  const run = useRef(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const setModel = useCallback((id: string, state: ModelState) => {
    setStates((previous) => ({ ...previous, [id]: state }));
  }, []);

  const install = useCallback(
    async (list: readonly ManifestModel[]) => {
      const token = ++run.current;
      const current = () => mounted.current && token === run.current;
      setDisk((previous) => {
        const shown = previous.kind === "checking" ? previous.previous : previous.kind === "short" || previous.kind === "unknown" ? previous : undefined;
        return shown === undefined ? { kind: "checking" } : { kind: "checking", previous: shown };
      });
      let report: DiskSpaceReport;
      try {
        report = await invokeCore("check_model_install_disk_space");
      } catch (error) {
        log.warn("Free-space check failed", { error });
        if (current()) setDisk({ kind: "unknown" });
        return;
      }
      if (!current()) return;
      if (!report.ok) {
        setDisk({ kind: "short", report });
        return;
      }
      setDisk({ kind: "ok" });
      const missing: ManifestModel[] = [];
      for (const model of list) {
        let installed = false;
        try {
          installed = await invokeCore("is_model_installed", { modelId: model.id });
        } catch (error) {
          log.warn("Installed-model check failed", { error, modelId: model.id });
        }
        if (!current()) return;
        if (installed) setModel(model.id, { kind: "ready" });
        else missing.push(model);
      }
      for (const model of missing) {
        // The answer of a start is not awaited: progress arrives as events.
        // A refusal before any event still has to show, as that model failing.
        invokeCore("start_model_install", { modelId: model.id, downloadUrl: model.downloadUrl }).catch((error: unknown) => {
          log.warn("Model install refused or failed", { error, modelId: model.id });
          if (!current()) return;
          setStates((previous) => (previous[model.id]?.kind === "ready" ? previous : { ...previous, [model.id]: { kind: "failed", reason: errorText(error) } }));
        });
      }
    },
    [setModel],
  );

  useEffect(() => {
    if (models === undefined || started.current) return;
    started.current = true;
    void install(models);
  }, [models, install]);

  useAppEvent(modelProgress, (payload) => {
    const parsed = modelProgressEventSchema.safeParse(payload);
    if (!parsed.success) {
      log.warn("Unreadable model progress event", { error: parsed.error.message });
      return;
    }
    if (models !== undefined && !models.some((model) => model.id === parsed.data.modelId)) return;
    setModel(parsed.data.modelId, stateOfEvent(parsed.data.phase));
  });

  const checkAgain = useCallback(() => {
    if (models !== undefined) void install(models);
  }, [models, install]);

  const retryFailed = useCallback(
    (fresh: readonly ManifestModel[]) => {
      setStates((previous) => Object.fromEntries(Object.entries(previous).filter(([, state]) => state.kind !== "failed")));
      started.current = true;
      void install(fresh);
    },
    [install],
  );

  return { disk, states, checkAgain, retryFailed };
}
