import { readRuntimeConfig, RuntimeConfigProvider } from "@lumenfold/runtime-config";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { buildSettings } from "./build-settings";
import { EnvironmentBadge } from "./components/environment-badge";
import { AnalyticsRoot } from "./features/analytics/analytics-root";
import { LogReporting } from "./features/logging/log-reporting";
import { I18nRoot } from "./i18n-root";
import { completePageHandover } from "./page-handover";
import { RootRoute } from "./routes/root";
import { ThemeRoot } from "./theme-root";

// A bad configuration stops here: nothing renders, and the console shows why.
const config = readRuntimeConfig(buildSettings, "photographer");

const mount = document.getElementById("root");
if (mount !== null) {
  createRoot(mount).render(
    <StrictMode>
      <RuntimeConfigProvider config={config}>
        <LogReporting apiBaseUrl={config.apiBaseUrlForWebview} />
        <I18nRoot>
          <ThemeRoot>
            <AnalyticsRoot config={config}>
              <RootRoute />
            </AnalyticsRoot>
            <EnvironmentBadge appEnv={config.appEnv} />
          </ThemeRoot>
        </I18nRoot>
      </RuntimeConfigProvider>
    </StrictMode>,
  );
  mount.removeAttribute("aria-busy");
}
completePageHandover();
