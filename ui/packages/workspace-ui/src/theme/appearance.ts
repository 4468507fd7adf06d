// The appearance setting: "system", "light" or "dark", remembered on the
// machine, and the mode it resolves to.
import { createLogger } from "@lumenfold/workspace-core";
import { useSyncExternalStore } from "react";

export type ThemeMode = "system" | "light" | "dark";
export const THEME_MODE_KEY = "lumenfold-theme-mode";
const DARK_QUERY = "(prefers-color-scheme: dark)";
const MODES: readonly ThemeMode[] = ["system", "light", "dark"];
const log = createLogger("theme-mode");

let current: ThemeMode = "system";
let storageUnusable = false;
const subscribers = new Set<() => void>();

const asMode = (value: unknown): ThemeMode => (MODES.includes(value as ThemeMode) ? (value as ThemeMode) : "system");

export function readThemeMode(): ThemeMode {
  if (storageUnusable) return current;
  try {
    return asMode(localStorage.getItem(THEME_MODE_KEY));
  } catch {
    return current;
  }
}

export function setThemeMode(mode: ThemeMode): void {
  current = mode;
  try {
    localStorage.setItem(THEME_MODE_KEY, mode);
    storageUnusable = false;
  } catch (error) {
    // Private modes and full quotas: the setting lives in memory for this page.
    storageUnusable = true;
    log.debug("Theme mode not persisted; storage unavailable", { error });
  }
  subscribers.forEach((notify) => notify());
}

function darkQuery(): MediaQueryList | undefined {
  return typeof window === "undefined" || typeof window.matchMedia !== "function" ? undefined : window.matchMedia(DARK_QUERY);
}

export function resolveThemeMode(mode: ThemeMode): "light" | "dark" {
  if (mode === "dark") return "dark";
  return mode === "system" && darkQuery()?.matches === true ? "dark" : "light";
}

function subscribe(notify: () => void): () => void {
  subscribers.add(notify);
  const query = darkQuery();
  query?.addEventListener("change", notify);
  return () => {
    subscribers.delete(notify);
    query?.removeEventListener("change", notify);
  };
}

/** The stored setting, the mode it resolves to, and the way to change it. */
export function useThemeMode(): { mode: ThemeMode; resolvedMode: "light" | "dark"; setMode: (mode: ThemeMode) => void } {
  const mode = useSyncExternalStore(subscribe, readThemeMode, () => "system" as ThemeMode);
  const resolvedMode = useSyncExternalStore(subscribe, () => resolveThemeMode(readThemeMode()), () => "light" as const);
  return { mode, resolvedMode, setMode: setThemeMode };
}

/** Back to the first-load state (tests only). */
export function resetThemeModeForTests(): void {
  current = "system";
  storageUnusable = false;
}
