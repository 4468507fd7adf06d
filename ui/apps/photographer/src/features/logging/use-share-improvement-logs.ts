// The photographer's "usage data" choice: kept on this machine (it decides
// debug and info logging) and on the service (it follows the account).
import { preferencesRecordSchema, dataEnvelope, type ApiClient, type PreferencesRecord } from "@lumenfold/api-client";
import { createLogger, SHARE_LOGS_KEY, shareImprovementLogsEnabled } from "@lumenfold/workspace-core";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useSyncExternalStore } from "react";

import { useAnalytics } from "../analytics/analytics";

export const MIGRATION_KEY = "lumenfold-share-improvement-logs-migrated";
export const PREFERENCES_KEY = ["me", "preferences"] as const;
const preferencesAnswer = dataEnvelope(preferencesRecordSchema);
const log = createLogger("share-logs-sync");

const listeners = new Set<() => void>();

function setLocal(enabled: boolean): void {
  try {
    localStorage.setItem(SHARE_LOGS_KEY, String(enabled));
  } catch {
    // Unwritable storage: the choice lasts for this page only through the service.
  }
  listeners.forEach((notify) => notify());
}

function migrated(): boolean {
  try {
    return localStorage.getItem(MIGRATION_KEY) === "true";
  } catch {
    return true;
  }
}

function markMigrated(): void {
  try {
    localStorage.setItem(MIGRATION_KEY, "true");
  } catch {
    // Unreadable storage counts as migrated anyway.
  }
}

/** The local share preference, following every change made through this module. */
export function useLocalPreference(): boolean {
  return useSyncExternalStore(
    (notify) => {
      listeners.add(notify);
      return () => listeners.delete(notify);
    },
    shareImprovementLogsEnabled,
  );
}

export interface ShareImprovementLogs {
  enabled: boolean;
  setEnabled(value: boolean): void;
  isLoading: boolean;
  error: unknown;
}

export function useShareImprovementLogs(client: ApiClient, signedIn = true): ShareImprovementLogs {
  const queryClient = useQueryClient();
  const { capture } = useAnalytics();
  const local = useLocalPreference();
  const migrating = useRef(false);
  const query = useQuery({
    queryKey: PREFERENCES_KEY,
    queryFn: async ({ signal }) => (await client.get("/api/me/preferences", preferencesAnswer, { signal })).data.data,
    enabled: signedIn,
    staleTime: 300_000,
    refetchOnWindowFocus: false,
  });
  const patch = useMutation({
    mutationKey: PREFERENCES_KEY,
    mutationFn: async (body: Partial<Pick<PreferencesRecord, "shareImprovementLogs">>) =>
      (await client.patch("/api/me/preferences", preferencesAnswer, body)).data.data,
    onSuccess: (record) => queryClient.setQueryData(PREFERENCES_KEY, record),
  });
  const record = query.data;

  useEffect(() => {
    if (record === undefined) return;
    if (!migrated() && !migrating.current) {
      if (record.shareImprovementLogs && !shareImprovementLogsEnabled()) {
        // An opt-out made on this machine before the account kept the choice.
        migrating.current = true;
        patch.mutate(
          { shareImprovementLogs: false },
          {
            onSuccess: markMigrated,
            onSettled: () => {
              migrating.current = false;
            },
          },
        );
        return;
      }
      markMigrated();
    }
    if (migrating.current) return;
    const current = shareImprovementLogsEnabled();
    if (record.shareImprovementLogs !== current) {
      log.debug("Reconciling share-improvement-logs from server", { server: record.shareImprovementLogs, local: current });
      setLocal(record.shareImprovementLogs);
    }
    // The mutation object changes on every render; only the record matters here.
  }, [record]);

  const setEnabled = useCallback(
    (value: boolean) => {
      const previous = shareImprovementLogsEnabled();
      setLocal(value);
      patch.mutate(
        { shareImprovementLogs: value },
        {
          onSuccess: () => capture("share_improvement_logs_toggled", { enabled: value }),
          onError: (error) => {
            log.warn("Failed to persist share-improvement-logs preference; reverting", { error });
            setLocal(previous);
          },
        },
      );
    },
    [patch, capture],
  );

  return { enabled: local, setEnabled, isLoading: query.isLoading, error: query.error ?? patch.error };
}
