// Page-wide effects that need the router and the data cache: links the
// shell hands over, and the window's focus.
import { deepLinkSchemeFor, useRuntimeConfig } from "@lumenfold/runtime-config";
import { focusManager, useQueryClient } from "@tanstack/react-query";
import { useRouter } from "@tanstack/react-router";
import { useEffect } from "react";

import { attachDeepLinkBridge } from "../features/shell-bridge/deep-link-bridge";
import { attachFocusBridge } from "../features/shell-bridge/window-facilities";
import { refreshBusinessFamilies } from "./family-refresh";

/** Runs an attach that resolves to its detach, detaching on unmount even when it resolves late. */
function useAttached(attach: () => Promise<() => void>, deps: unknown[]) {
  useEffect(() => {
    let detach: (() => void) | undefined;
    let cancelled = false;
    void attach().then((unlisten) => {
      if (cancelled) unlisten();
      else detach = unlisten;
    });
    return () => {
      cancelled = true;
      detach?.();
    };
    // The caller names what the attach depends on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}

export function RootEffects() {
  const { appEnv } = useRuntimeConfig();
  const router = useRouter();
  const queryClient = useQueryClient();

  useAttached(
    () => attachDeepLinkBridge((target) => void router.navigate({ to: target.to, search: target.search ?? {} }), deepLinkSchemeFor(appEnv)),
    [router, appEnv],
  );

  useAttached(
    () =>
      attachFocusBridge({
        setFocused: (focused) => focusManager.setFocused(focused),
        onFocusRegained: () => void refreshBusinessFamilies(queryClient),
      }),
    [queryClient],
  );

  return null;
}
