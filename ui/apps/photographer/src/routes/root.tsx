import { t } from "@lumenfold/i18n";
import { deepLinkSchemeFor, useRuntimeConfig } from "@lumenfold/runtime-config";
import { fontFamilies } from "@lumenfold/theme";
import { useEffect, useState } from "react";

import { attachDeepLinkBridge, type DeepLinkNavigation } from "../features/shell-bridge/deep-link-bridge";

// The root route: it attaches the deep-link bridge for the life of the page
// and, until the workspace's routes arrive, shows where a link would lead.
export function RootRoute() {
  const config = useRuntimeConfig();
  const [lastLink, setLastLink] = useState<DeepLinkNavigation | null>(null);

  useEffect(() => {
    let detach: (() => void) | undefined;
    let cancelled = false;
    void attachDeepLinkBridge(setLastLink, deepLinkSchemeFor(config.appEnv)).then((unlisten) => {
      if (cancelled) unlisten();
      else detach = unlisten;
    });
    return () => {
      cancelled = true;
      detach?.();
    };
  }, [config.appEnv]);

  return (
    <main style={{ fontFamily: fontFamilies.body, padding: 24 }}>
      <h1 style={{ fontFamily: fontFamilies.heading }}>{t("app.title")}</h1>
      <p data-testid="app-env">{config.appEnv}</p>
      {lastLink !== null && <p data-testid="deep-link-route">{lastLink.to}</p>}
    </main>
  );
}
