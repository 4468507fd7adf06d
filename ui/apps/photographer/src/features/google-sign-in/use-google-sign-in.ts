// Starting a Google sign-in from a button: pending while the system browser
// has it, "already-signed-in" when a session turns out to exist.
import { createLogger } from "@lumenfold/workspace-core";
import { useCallback, useEffect, useRef, useState } from "react";

import { useAuth } from "../auth/auth-context";
import { isAlreadySignedIn } from "../auth/auth-errors";
import { clearLinkRetryCount } from "./link-retry-counter";

export type GoogleStartResult = { outcome: "redirecting" } | { outcome: "already-signed-in" } | { outcome: "failed"; error: unknown };

const log = createLogger("auth/google-sign-in");

export function useGoogleSignIn() {
  const { signInWithGoogle, retrySessionRestore } = useAuth();
  const [pending, setPending] = useState(false);
  const redirecting = useRef(false);

  // After handing over to the browser, the button stays busy until the page
  // comes back from the back-forward cache or the window regains the focus.
  useEffect(() => {
    let blurred = false;
    const end = () => {
      if (!redirecting.current) return;
      redirecting.current = false;
      setPending(false);
    };
    const onBlur = () => {
      blurred = true;
    };
    const onFocus = () => {
      if (blurred) end();
      blurred = false;
    };
    const onPageShow = (event: PageTransitionEvent) => {
      if (event.persisted) end();
    };
    window.addEventListener("blur", onBlur);
    window.addEventListener("focus", onFocus);
    window.addEventListener("pageshow", onPageShow);
    return () => {
      window.removeEventListener("blur", onBlur);
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("pageshow", onPageShow);
    };
  }, []);

  const start = useCallback(async (): Promise<GoogleStartResult> => {
    if (signInWithGoogle === undefined) return { outcome: "failed", error: new Error("unsupported") };
    setPending(true);
    clearLinkRetryCount();
    try {
      await signInWithGoogle();
      redirecting.current = true;
      return { outcome: "redirecting" };
    } catch (error) {
      setPending(false);
      if (isAlreadySignedIn(error)) {
        log.info("Google sign-in skipped: already signed in");
        if (await retrySessionRestore()) return { outcome: "already-signed-in" };
        log.warn("Google sign-in skipped but no session could be restored");
        return { outcome: "failed", error };
      }
      log.error("Google sign-in rejected", { error });
      return { outcome: "failed", error };
    }
  }, [retrySessionRestore, signInWithGoogle]);

  return { start, pending, available: signInWithGoogle !== undefined };
}
