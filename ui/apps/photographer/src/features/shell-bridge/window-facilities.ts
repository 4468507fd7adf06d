import { createLogger } from "@lumenfold/workspace-core";

import { inShell, invokeShell, requireShell, type Unlisten } from "./shell";

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: { x: number; y: number } }
  | { type: "over"; position: { x: number; y: number } }
  | { type: "drop"; paths: string[]; position: { x: number; y: number } }
  | { type: "leave" };

export const DRAG_DROP_EVENT = "shell://drag-drop";
export const FOCUS_EVENT = "shell://focus";

const focusLog = createLogger("shell-focus-bridge");

/** Follows drag and drop on the window's web view; rejects outside the shell. */
export async function onDragDrop(callback: (event: DragDropEvent) => void): Promise<Unlisten> {
  return requireShell().listen<DragDropEvent>(DRAG_DROP_EVENT, (event) => callback(event.payload));
}

export interface FocusBridgeOptions {
  onFocusRegained: () => void;
  /** Tells the data cache whether the window has the focus. */
  setFocused?: (focused: boolean) => void;
  minIntervalMs?: number;
  now?: () => number;
}

/** Follows the window's focus; a regain runs the callback at most once per interval. */
export async function attachFocusBridge(options: FocusBridgeOptions): Promise<Unlisten> {
  if (!inShell()) return () => {};
  const minIntervalMs = options.minIntervalMs ?? 10_000;
  const now = options.now ?? Date.now;
  let focused = true;
  let lastRun: number | undefined;
  try {
    return await requireShell().listen<boolean>(FOCUS_EVENT, (event) => {
      const isFocused = event.payload === true;
      options.setFocused?.(isFocused);
      const regained = isFocused && !focused;
      focused = isFocused;
      if (!regained) return;
      const at = now();
      if (lastRun !== undefined && at - lastRun < minIntervalMs) return;
      lastRun = at;
      options.onFocusRegained();
    });
  } catch (error) {
    focusLog.warn("Failed to attach shell focus bridge — focus refetch will rely on DOM events", { error });
    return () => {};
  }
}

/** The URL under which the web view loads a local file through the asset protocol. */
export function toAssetUrl(path: string): string {
  return requireShell().convertFileSrc(path);
}

/** Opens a URL with the system's handler; rejects when the shell refuses it. */
export function openExternal(url: string): Promise<void> {
  return invokeShell<void>("opener|open_url", { url });
}
