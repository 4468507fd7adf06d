import { useRouter } from "@tanstack/react-router";
import { useCallback } from "react";

import { safeReturnPath } from "./safe-return-path";

export interface NavigateToPathOptions {
  fallback?: string;
  replace?: boolean;
}

function joined(basePath: string, path: string): string {
  const base = basePath.endsWith("/") ? basePath.slice(0, -1) : basePath;
  return base + path;
}

/** The address a return path leads to under a base path. */
export function pathTarget(basePath: string, path: string | null | undefined, fallback?: string): string {
  const safe = safeReturnPath(path, { basePath });
  if (safe !== undefined) return joined(basePath, safe);
  return joined(basePath, fallback ?? "/");
}

/** Navigates to a path under the base path, refusing unsafe paths. */
export function useNavigateToPath(basePath: string) {
  const router = useRouter();
  return useCallback(
    (path: string | null | undefined, options: NavigateToPathOptions = {}) => {
      const href = pathTarget(basePath, path, options.fallback);
      return router.navigate({ href, replace: options.replace ?? true });
    },
    [router, basePath],
  );
}
