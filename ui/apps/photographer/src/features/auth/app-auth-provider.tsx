// The session provider of the application: its adapter built once from the
// runtime configuration. The identity client must be configured before this
// renders (configureIdentityClient, called by the entry module).
import { useRuntimeConfig } from "@lumenfold/runtime-config";
import { useMemo, type ReactNode } from "react";

import { createAppAuthAdapter } from "./adapter/app-auth";
import { AuthProvider } from "./auth-provider";

export function AppAuthProvider({ children }: { children?: ReactNode }) {
  const config = useRuntimeConfig();
  const adapter = useMemo(() => createAppAuthAdapter(config), [config]);
  return <AuthProvider adapter={adapter}>{children}</AuthProvider>;
}
