// A placeholder session source while the identity client is not wired in:
// nobody is signed in, except in `local` builds where a browser test may
// place a session on the window before the page starts. The root imports
// this module in one line, to be replaced by the real provider.
import { useRuntimeConfig } from "@lumenfold/runtime-config";
import { useCallback, useMemo, useState, type ReactNode } from "react";

import { AuthContext, type AuthContextValue, type AuthUser } from "../features/auth/auth-context";

interface PlacedSession {
  user: AuthUser;
  token: string;
}

declare global {
  interface Window {
    __LF_STANDIN_SESSION__?: PlacedSession;
  }
}

function placedSession(): PlacedSession | null {
  const placed = typeof window === "undefined" ? undefined : window.__LF_STANDIN_SESSION__;
  if (placed === undefined || typeof placed.token !== "string" || typeof placed.user?.userId !== "string") return null;
  return placed;
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const { appEnv } = useRuntimeConfig();
  const [session, setSession] = useState<PlacedSession | null>(() => (appEnv === "local" ? placedSession() : null));
  const signOut = useCallback(async () => setSession(null), []);
  const getToken = useCallback(async () => session?.token ?? null, [session]);
  const retrySessionRestore = useCallback(async () => session !== null, [session]);
  const value = useMemo<AuthContextValue>(
    () => ({
      isAuthenticated: session !== null,
      isLoading: false,
      user: session?.user ?? null,
      sessionRestoreFailed: false,
      signOut,
      getToken,
      retrySessionRestore,
    }),
    [session, signOut, getToken, retrySessionRestore],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
