// Feature flags: a registry of flags with defaults, switched on one machine
// through local storage or a "flag-<name>" query parameter, or remotely by
// the analytics client.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";

import type { AnalyticsClient } from "./analytics";

export const FLAGS = {
  "message-templates-view": {
    default: false,
    description:
      "Show the global message templates view in the photographer app (sidebar entry + /dashboard/message-templates route). Hidden by default while the feature is WIP.",
  },
} as const;

export type FlagName = keyof typeof FLAGS;
const FLAG_NAMES = Object.keys(FLAGS) as FlagName[];
const storageKey = (flag: FlagName) => `feature-flag:${flag}`;

function readLocal(flag: FlagName): boolean | undefined {
  try {
    const value = localStorage.getItem(storageKey(flag));
    return value === "true" ? true : value === "false" ? false : undefined;
  } catch {
    return undefined;
  }
}

/** Writes "flag-<name>=true|false" query parameters into the flags' storage; other values are ignored. */
export function applyFlagOverrides(search: string): void {
  const params = new URLSearchParams(search);
  for (const flag of FLAG_NAMES) {
    const value = params.get(`flag-${flag}`);
    if (value !== "true" && value !== "false") continue;
    try {
      localStorage.setItem(storageKey(flag), value);
    } catch {
      // Storage errors make flag writes do nothing.
    }
  }
}

export function resolveFlag(flag: FlagName, client: AnalyticsClient | null | undefined): boolean {
  const local = readLocal(flag);
  if (local !== undefined) return local;
  const remote = client?.getFeatureFlag?.(flag);
  if (typeof remote === "boolean") return remote;
  return FLAGS[flag].default;
}

interface FlagsContext {
  client: AnalyticsClient | null;
  revision: number;
}

const Context = createContext<FlagsContext | null>(null);

export function FeatureFlagsProvider({
  client = null,
  search,
  children,
}: {
  client?: AnalyticsClient | null;
  search?: string;
  children: ReactNode;
}) {
  const [revision, setRevision] = useState(0);
  const query = search ?? (typeof location === "undefined" ? "" : location.search);
  // Before the first render of the readers, so that an override shows at once.
  useState(() => applyFlagOverrides(query));
  useEffect(() => {
    applyFlagOverrides(query);
    setRevision((r) => r + 1);
  }, [query]);
  useEffect(() => {
    if (client?.onFeatureFlags === undefined) return;
    return client.onFeatureFlags(() => setRevision((r) => r + 1));
  }, [client]);
  return <Context.Provider value={{ client, revision }}>{children}</Context.Provider>;
}

export function useFlag(flag: FlagName): boolean {
  const context = useContext(Context);
  if (context === null) {
    throw new Error("useFlag must be used inside <FeatureFlagsProvider>. Mount the provider near your app root.");
  }
  return resolveFlag(flag, context.client);
}
