// Waits for the identity client to finish a redirect sign-in.
import type { IdentityClient } from "../auth/adapter/identity-client";

export const REDIRECT_POLL_MS = 400;
export const REDIRECT_TIMEOUT_MS = 30_000;

/** Resolves true on a completed sign-in, false on a failed one or after 30 s. */
export function waitForRedirectSignIn(identity: IdentityClient, signal: { cancelled: boolean }): Promise<boolean> {
  return new Promise((resolve) => {
    let done = false;
    const finish = (ok: boolean) => {
      if (done) return;
      done = true;
      stop();
      window.clearInterval(poll);
      window.clearTimeout(limit);
      resolve(ok);
    };
    const stop = identity.listen((event) => finish(event !== "signInWithRedirect_failure"));
    const ask = () => {
      if (signal.cancelled) return finish(false);
      identity.currentUser().then(
        () => finish(true),
        () => {},
      );
    };
    const poll = window.setInterval(ask, REDIRECT_POLL_MS);
    const limit = window.setTimeout(() => finish(false), REDIRECT_TIMEOUT_MS);
    ask();
  });
}
