import { deepLinkSchemeFor, readRuntimeConfig, RuntimeConfigProvider } from "@lumenfold/runtime-config";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { AppData } from "./app-data";
import { AppRouter } from "./app-router";
import { buildSettings } from "./build-settings";
import { EnvironmentBadge } from "./components/environment-badge";
import { AnalyticsRoot, FlagsRoot } from "./features/analytics/analytics-root";
import { configureIdentityClient } from "./features/auth/adapter/configure-identity";
import { AppAuthProvider } from "./features/auth/app-auth-provider";
import { attachCrashListeners } from "./features/logging/crash-reports";
import { inShell } from "./features/shell-bridge/shell";
import { I18nRoot } from "./i18n-root";
import { completePageHandover } from "./page-handover";
import { RootErrorBoundary } from "./routing/root-error-boundary";
import { ThemeRoot } from "./theme-root";

// A bad configuration stops here: nothing renders, and the console shows why.
const config = readRuntimeConfig(buildSettings, "photographer");
attachCrashListeners();
configureIdentityClient(config, { scheme: deepLinkSchemeFor(config.appEnv), inShell: inShell(), pageOrigin: location.origin });

const mount = document.getElementById("root");
if (mount !== null) {
  createRoot(mount).render(
    <StrictMode>
      <RuntimeConfigProvider config={config}>
        <AnalyticsRoot config={config}>
          <AppAuthProvider>
            <AppData apiBaseUrl={config.apiBaseUrlForWebview}>
              <I18nRoot>
                <ThemeRoot>
                  <RootErrorBoundary>
                    <FlagsRoot>
                      <AppRouter />
                    </FlagsRoot>
                  </RootErrorBoundary>
                  <EnvironmentBadge appEnv={config.appEnv} />
                </ThemeRoot>
              </I18nRoot>
            </AppData>
          </AppAuthProvider>
        </AnalyticsRoot>
      </RuntimeConfigProvider>
    </StrictMode>,
  );
  mount.removeAttribute("aria-busy");
}
completePageHandover();
