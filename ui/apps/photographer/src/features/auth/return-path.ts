// The page to open after a sign-in, kept for an hour in local storage.
import { useCallback } from "react";

import { createExpiringStore } from "../../routing/expiring-store";
import { isUsableReturnPath } from "../../routing/safe-return-path";
import { useNavigateToPath } from "../../routing/use-navigate-to-path";

export const RETURN_PATH_KEY = "lumenfold.photographer.next";
export const RETURN_PATH_TTL_MS = 3_600_000;

export function returnPathStore() {
  return createExpiringStore(RETURN_PATH_KEY, isUsableReturnPath, { storage: "local", ttlMs: RETURN_PATH_TTL_MS });
}

/** Stores `next` as the return path; an absent or refused one removes the stored path. */
export function storeReturnPath(next: string | undefined): void {
  const store = returnPathStore();
  if (next === undefined) store.clear();
  else store.store(next);
}

export function clearReturnPath(): void {
  returnPathStore().clear();
}

/** Takes the return path and goes there (or to "/"), replacing the history entry. */
export function useGoToReturnPath(): () => void {
  const navigateToPath = useNavigateToPath("");
  return useCallback(() => {
    void navigateToPath(returnPathStore().take(), { replace: true });
  }, [navigateToPath]);
}

/** The taken return path as an address for a full page load. */
export function takeReturnHref(): string {
  return isUsableReturnPath(returnPathStore().take()) ?? "/";
}
