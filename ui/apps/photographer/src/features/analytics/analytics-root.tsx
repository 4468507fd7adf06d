import type { RuntimeConfig } from "@lumenfold/runtime-config";
import { shareImprovementLogsEnabled } from "@lumenfold/workspace-core";
import { useState, type ReactNode } from "react";

import { useLocalPreference } from "../logging/use-share-improvement-logs";
import { AnalyticsProvider, useAnalytics } from "./analytics";
import { FeatureFlagsProvider } from "./feature-flags";

function Flags({ children }: { children: ReactNode }) {
  const { client } = useAnalytics();
  return <FeatureFlagsProvider client={client}>{children}</FeatureFlagsProvider>;
}

/** Analytics (idle without a key) and the feature flags, around the application. */
export function AnalyticsRoot({ config, children }: { config: RuntimeConfig; children: ReactNode }) {
  const [initialOptOut] = useState(() => !shareImprovementLogsEnabled());
  const optedIn = useLocalPreference();
  return (
    <AnalyticsProvider
      apiKey={config.analytics.apiKey}
      options={{ host: config.analytics.host, debug: config.analytics.debug }}
      initialOptOut={initialOptOut}
      optedIn={optedIn}
    >
      <Flags>{children}</Flags>
    </AnalyticsProvider>
  );
}
