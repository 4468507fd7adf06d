// The data layer of the page: the cache, the service client of the signed-in
// user, and beside them the share-preference synchronisation and the log
// shipper that both need that client.
import { ApiClientProvider, createAppQueryClient, useApiClient } from "@lumenfold/api-client";
import { QueryClientProvider } from "@tanstack/react-query";
import { useCallback, useRef, useState, type ReactNode } from "react";

import { useAuth } from "./features/auth/auth-context";
import { LogReporting } from "./features/logging/log-reporting";
import type { ShipperSession } from "./features/logging/log-shipper";
import { useShareImprovementLogs } from "./features/logging/use-share-improvement-logs";

function SharePreferenceSync({ signedIn }: { signedIn: boolean }) {
  useShareImprovementLogs(useApiClient(), signedIn);
  return null;
}

export function AppData({ apiBaseUrl, children }: { apiBaseUrl: string; children: ReactNode }) {
  const [queryClient] = useState(() => createAppQueryClient());
  const auth = useAuth();
  const latest = useRef(auth);
  latest.current = auth;
  // One session reader for the page: the shipper asks it before every batch.
  const session = useCallback(
    (): ShipperSession => ({ userId: latest.current.user?.userId ?? null, getToken: latest.current.user === null ? undefined : latest.current.getToken }),
    [],
  );
  const signedIn = auth.user !== null;
  return (
    <QueryClientProvider client={queryClient}>
      <ApiClientProvider baseUrl={apiBaseUrl} getToken={auth.getToken} userId={auth.user?.userId ?? null}>
        <SharePreferenceSync signedIn={signedIn} />
        <LogReporting apiBaseUrl={apiBaseUrl} session={session} />
        {children}
      </ApiClientProvider>
    </QueryClientProvider>
  );
}
