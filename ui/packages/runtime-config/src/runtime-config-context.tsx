import { createContext, useContext, type ReactNode } from "react";

import type { RuntimeConfig } from "./read-runtime-config";

const RuntimeConfigContext = createContext<RuntimeConfig | null>(null);

export function RuntimeConfigProvider({ config, children }: { config: RuntimeConfig; children: ReactNode }) {
  return <RuntimeConfigContext.Provider value={config}>{children}</RuntimeConfigContext.Provider>;
}

export function useRuntimeConfig(): RuntimeConfig {
  const config = useContext(RuntimeConfigContext);
  if (config === null) {
    throw new Error(
      "useRuntimeConfig must be used inside <RuntimeConfigProvider>. Wrap the application's root with " +
        "RuntimeConfigProvider from @lumenfold/runtime-config.",
    );
  }
  return config;
}
