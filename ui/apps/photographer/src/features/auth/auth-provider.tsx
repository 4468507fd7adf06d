// The sign-in session: restore at mount, sign-in by e-mailed link, sign-out.
// A generation counter keeps a late restore from overwriting a newer sign-in
// or sign-out.
import { createLogger } from "@lumenfold/workspace-core";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { useAnalytics } from "../analytics/analytics";
import type { AuthAdapter } from "./adapter/auth-adapter";
import { AuthContext, type AuthContextValue, type AuthUser, type MagicLinkPurpose } from "./auth-context";
import { errorName } from "./auth-errors";
import { signInEvent } from "./sign-in-event";

const log = createLogger("auth");

export interface AuthProviderProps {
  adapter: AuthAdapter;
  children?: ReactNode;
}

export function AuthProvider({ adapter, children }: AuthProviderProps) {
  const { capture } = useAnalytics();
  const [user, setUser] = useState<AuthUser | null>(null);
  const [isLoading, setIsLoading] = useState(true);
  const [sessionRestoreFailed, setSessionRestoreFailed] = useState(false);
  const generation = useRef(0);
  // One object per mount: a restore started under an earlier mount never
  // touches the state of a later one.
  const life = useRef({ mounted: false });
  const running = useRef<Promise<boolean> | null>(null);
  const userRef = useRef<AuthUser | null>(null);
  userRef.current = user;

  const restore = useCallback((): Promise<boolean> => {
    if (running.current !== null) return running.current;
    const startedAt = generation.current;
    const mount = life.current;
    const current = () => mount.mounted && startedAt === generation.current;
    const holder: { run?: Promise<boolean>; finished: boolean } = { finished: false };
    const run: Promise<boolean> = (async () => {
      try {
        const restored = await adapter.getCurrentUser();
        if (current()) {
          setUser(restored);
          setSessionRestoreFailed(false);
        }
        return restored !== null;
      } catch (error) {
        log.error("Failed to restore session", { error, errorName: errorName(error) });
        if (current()) {
          setUser(null);
          setSessionRestoreFailed(true);
        }
        return false;
      } finally {
        if (mount.mounted) setIsLoading(false);
        holder.finished = true;
        if (holder.run !== undefined && running.current === holder.run) running.current = null;
      }
    })();
    holder.run = run;
    if (!holder.finished) running.current = run;
    return run;
  }, [adapter]);

  useEffect(() => {
    const mount = { mounted: true };
    life.current = mount;
    running.current = null;
    void restore();
    return () => {
      mount.mounted = false;
      generation.current += 1;
    };
  }, [restore]);

  const signedIn = useCallback(
    (signedInUser: AuthUser) => {
      generation.current += 1;
      setUser(signedInUser);
      setSessionRestoreFailed(false);
      capture(...signInEvent(signedInUser));
    },
    [capture],
  );

  const signOut = useCallback(async () => {
    capture("user_logged_out", { userId: userRef.current?.userId ?? "unknown" });
    generation.current += 1;
    try {
      await adapter.signOut();
    } finally {
      setUser(null);
      setSessionRestoreFailed(false);
    }
  }, [adapter, capture]);

  const value = useMemo<AuthContextValue>(() => {
    const base: AuthContextValue = {
      isAuthenticated: user !== null,
      isLoading,
      user,
      sessionRestoreFailed,
      signOut,
      getToken: () => adapter.getToken(),
      retrySessionRestore: restore,
    };
    const { requestMagicLink, signInWithMagicLink, signInWithGoogle } = adapter;
    if (requestMagicLink !== undefined) base.requestMagicLink = (email, purpose) => requestMagicLink(email, purpose);
    if (signInWithMagicLink !== undefined) {
      base.signInWithMagicLink = async (email: string, token: string, purpose: MagicLinkPurpose) => {
        const signedInUser = await signInWithMagicLink(email, token, purpose);
        signedIn(signedInUser);
        return signedInUser;
      };
    }
    if (signInWithGoogle !== undefined) base.signInWithGoogle = () => signInWithGoogle();
    return base;
  }, [adapter, isLoading, restore, sessionRestoreFailed, signOut, signedIn, user]);

  return <AuthContext.Provider value={value}>{isLoading ? null : children}</AuthContext.Provider>;
}
