import { createApiClient, createAppQueryClient } from "@lumenfold/api-client";
import { resetLogBusForTests, SHARE_LOGS_KEY, subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { createServiceStandin, type ServiceStandin } from "../../../../../tests/standins/service";
import { AnalyticsProvider, resetAnalyticsForTests, type AnalyticsClient } from "../analytics/analytics";
import { MIGRATION_KEY, useShareImprovementLogs } from "./use-share-improvement-logs";

let standin: ServiceStandin;
let queryClient: QueryClient;
let records: LogRecord[];
const client = createApiClient({ baseUrl: "http://service.test", getToken: async () => STANDIN_TOKEN });

let analytics: AnalyticsClient;

function wrapper({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={queryClient}>
      <AnalyticsProvider
        apiKey="phc_test"
        options={{ host: "https://analytics.test", debug: false }}
        initialOptOut={false}
        load={async () => ({ init: () => analytics })}
      >
        {children}
      </AnalyticsProvider>
    </QueryClientProvider>
  );
}

const patches = () => standin.requests.filter((r) => r.method === "PATCH").map((r) => r.body);

beforeEach(() => {
  resetAnalyticsForTests();
  analytics = { capture: vi.fn(), opt_in_capturing: vi.fn(), opt_out_capturing: vi.fn() };
  standin = createServiceStandin();
  vi.stubGlobal("fetch", standin.fetch);
  queryClient = createAppQueryClient();
  localStorage.clear();
  resetLogBusForTests();
  records = [];
  subscribeLogRecords((r) => records.push(r));
  for (const level of ["debug", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  queryClient.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("useShareImprovementLogs", () => {
  it("carries an opt-out made on this machine to the account once", async () => {
    localStorage.setItem(SHARE_LOGS_KEY, "false");
    const { result } = renderHook(() => useShareImprovementLogs(client), { wrapper });
    await waitFor(() => expect(localStorage.getItem(MIGRATION_KEY)).toBe("true"));
    expect(patches()).toEqual([{ shareImprovementLogs: false }]);
    expect(standin.state.preferences.shareImprovementLogs).toBe(false);
    expect(result.current.enabled).toBe(false);
  });

  it("marks the migration at once when there is nothing to carry", async () => {
    renderHook(() => useShareImprovementLogs(client), { wrapper });
    await waitFor(() => expect(localStorage.getItem(MIGRATION_KEY)).toBe("true"));
    expect(patches()).toEqual([]);
  });

  it("follows the account's choice after the migration", async () => {
    localStorage.setItem(MIGRATION_KEY, "true");
    standin.state.preferences.shareImprovementLogs = false;
    const { result } = renderHook(() => useShareImprovementLogs(client), { wrapper });
    await waitFor(() => expect(result.current.enabled).toBe(false));
    expect(records.find((r) => r.tag === "share-logs-sync")).toMatchObject({
      level: "debug",
      message: "Reconciling share-improvement-logs from server",
      context: { server: false, local: true },
    });
    expect(patches()).toEqual([]);
  });

  it("saves a change, and reverts it when the service refuses", async () => {
    localStorage.setItem(MIGRATION_KEY, "true");
    const { result } = renderHook(() => useShareImprovementLogs(client), { wrapper });
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    act(() => result.current.setEnabled(false));
    expect(result.current.enabled).toBe(false);
    await waitFor(() => expect(standin.state.preferences.shareImprovementLogs).toBe(false));
    await waitFor(() => expect(analytics.capture).toHaveBeenCalledWith("share_improvement_logs_toggled", { enabled: false }));

    standin.fault("PATCH", "/api/me/preferences", { status: 503 });
    act(() => result.current.setEnabled(true));
    expect(result.current.enabled).toBe(true);
    await waitFor(() => expect(result.current.enabled).toBe(false));
    expect(records.map((r) => r.message)).toContain("Failed to persist share-improvement-logs preference; reverting");
  });

  it("reads nothing while nobody is signed in", async () => {
    renderHook(() => useShareImprovementLogs(client, false), { wrapper });
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(standin.requests).toEqual([]);
  });
});
