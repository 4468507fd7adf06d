// The core's settings the settings screen reads and writes: the staging
// folder and its override, the edit bridge's default folders and the
// editor plug-in's status. Outside the shell none of them is read.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";

import { invokeCore, type ConfiguredRootKind, type LightroomPluginStatus } from "../shell-bridge/core-commands";
import { inShell } from "../shell-bridge/shell";

export const appSettingsKeys = {
  editBridgeDefaultRoots: ["app-settings", "edit-bridge-default-roots"] as const,
  lightroomPluginStatus: ["app-settings", "lightroom-plugin-status"] as const,
  stagingRootOverride: ["app-settings", "staging-root-override"] as const,
  defaultStagingRoot: ["default-staging-root"] as const,
};

// Folders that only change when this screen changes them: never stale, never dropped.
const KEPT = { staleTime: Infinity, gcTime: Infinity } as const;

export function useDefaultStagingRoot() {
  return useQuery({ queryKey: appSettingsKeys.defaultStagingRoot, queryFn: () => invokeCore("get_default_staging_root"), enabled: inShell(), ...KEPT });
}

export function useStagingRootOverride() {
  return useQuery({ queryKey: appSettingsKeys.stagingRootOverride, queryFn: () => invokeCore("get_staging_root_override"), enabled: inShell(), ...KEPT });
}

/** Stores (or with null removes) the override; the override is read again however it ends. */
export function useSetStagingRootOverride() {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (path: string | null) => invokeCore("set_staging_root_override", { path }),
    onSettled: () => queryClient.invalidateQueries({ queryKey: appSettingsKeys.stagingRootOverride }),
  });
}

export function useDefaultEditBridgeRoots(enabled = true) {
  return useQuery({
    queryKey: appSettingsKeys.editBridgeDefaultRoots,
    queryFn: () => invokeCore("get_default_edit_bridge_roots"),
    enabled: enabled && inShell(),
    ...KEPT,
  });
}

/** The plug-in's status, read when the block shows and kept for the page load. */
export function useLightroomPluginStatus() {
  return useQuery<LightroomPluginStatus>({
    queryKey: appSettingsKeys.lightroomPluginStatus,
    queryFn: () => invokeCore("get_lightroom_plugin_status"),
    enabled: inShell(),
    staleTime: Infinity,
    retry: false,
  });
}

/** The core's folder picker; the chosen folder, or null when the picker was cancelled. */
export function pickConfiguredRoot(kind: ConfiguredRootKind, title: string): Promise<string | null> {
  return invokeCore("pick_configured_root", { kind, title });
}
