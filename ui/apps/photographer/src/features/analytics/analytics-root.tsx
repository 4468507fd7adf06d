import type { RuntimeConfig } from "@lumenfold/runtime-config";
import { shareImprovementLogsEnabled } from "@lumenfold/workspace-core";
import { useEffect, useState, type ReactNode } from "react";

import { setCrashAnalytics } from "../logging/crash-reports";
import { useLocalPreference } from "../logging/use-share-improvement-logs";
import { AnalyticsProvider, useAnalytics } from "./analytics";
import { FeatureFlagsProvider } from "./feature-flags";

/** The feature flags, fed by the analytics client when there is one. */
export function FlagsRoot({ children }: { children: ReactNode }) {
  const { client } = useAnalytics();
  useEffect(() => {
    // Crash reports also reach the analytics client's exception capture.
    const capture = client?.captureException;
    setCrashAnalytics(capture === undefined ? null : { captureException: (error, properties) => capture.call(client, error, properties) });
    return () => setCrashAnalytics(null);
  }, [client]);
  return <FeatureFlagsProvider client={client}>{children}</FeatureFlagsProvider>;
}

/** Analytics (idle without a key) around the application; the flags sit further in (`FlagsRoot`). */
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
      {children}
    </AnalyticsProvider>
  );
}
