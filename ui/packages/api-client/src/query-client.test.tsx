import { QueryClientProvider, useMutation, type QueryClient } from "@tanstack/react-query";
import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { z } from "zod";

import type { Logger, LogContext } from "@lumenfold/workspace-core";

import { ENGAGEMENT_ID, STANDIN_TOKEN } from "../../../tests/standins/fixtures";
import { createServiceStandin, type Fault, type ServiceStandin } from "../../../tests/standins/service";
import { ApiClientProvider, useApiClient } from "./provider";
import { createAppQueryClient } from "./query-client";
import { useEngagementRoster } from "./roster";

interface Logged {
  level: string;
  message: string;
  context?: LogContext;
}

let standin: ServiceStandin;
let logged: Logged[];
let queryClient: QueryClient;

function recordingLogger(): Logger {
  const write = (level: string) => (message: string, context?: LogContext) => {
    logged.push({ level, message, context });
  };
  const logger: Logger = {
    debug: write("debug"),
    info: write("info"),
    warn: write("warn"),
    error: write("error"),
    fatal: write("fatal"),
    withContext: () => logger,
  };
  return logger;
}

const getToken = async () => STANDIN_TOKEN;

function wrapper({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={queryClient}>
      <ApiClientProvider baseUrl="http://service.test" getToken={getToken}>
        {children}
      </ApiClientProvider>
    </QueryClientProvider>
  );
}

beforeEach(() => {
  standin = createServiceStandin();
  vi.stubGlobal("fetch", standin.fetch);
  logged = [];
  queryClient = createAppQueryClient(recordingLogger());
});
afterEach(() => {
  queryClient.clear();
  vi.unstubAllGlobals();
});

const rosterPath = `/api/engagements/${ENGAGEMENT_ID}/roster`;
const badRoster: Fault = {
  status: 200,
  body: { data: [{ id: "not-a-uuid" }] },
};

describe("reads", () => {
  it.each<[string, number, "warn" | "error", Fault]>([
    ["404", 1, "warn", { status: 404, envelope: { code: "NOT_FOUND", message: "gone" } }],
    ["400", 1, "warn", { status: 400, envelope: { code: "VALIDATION_ERROR", message: "bad" } }],
    ["401", 1, "warn", { status: 401, envelope: { code: "AUTH_ERROR", message: "who" } }],
    ["408", 2, "warn", { status: 408 }],
    ["429", 2, "warn", { status: 429, envelope: { code: "RATE_LIMITED", message: "slow down" } }],
    ["500", 2, "error", { status: 500, envelope: { code: "INTERNAL_ERROR", message: "oops" } }],
    ["503", 2, "error", { status: 503, body: "<html>down</html>", contentType: "text/html" }],
    ["a contract mismatch", 2, "error", badRoster],
    ["a dropped connection", 2, "warn", { drop: true }],
  ])("a read failing with %s is sent %i time(s) and logged at %s", async (_name, sent, level, fault) => {
    standin.fault("GET", rosterPath, fault);
    const { result } = renderHook(() => useEngagementRoster(ENGAGEMENT_ID), { wrapper });
    await waitFor(() => expect(result.current.isError).toBe(true), { timeout: 4_000 });
    expect(standin.requests.filter((r) => r.path === rosterPath)).toHaveLength(sent);
    expect(logged).toHaveLength(1);
    expect(logged[0]).toMatchObject({ level, message: "API query failed" });
  });

  it("recovers on the one retry", async () => {
    standin.fault("GET", rosterPath, { status: 503, times: 1 });
    const { result } = renderHook(() => useEngagementRoster(ENGAGEMENT_ID), { wrapper });
    await waitFor(() => expect(result.current.isSuccess).toBe(true), { timeout: 4_000 });
    expect(result.current.data).toHaveLength(2);
    expect(standin.requests).toHaveLength(2);
    expect(logged).toEqual([]);
  });

  it("logs identifiers of a service error, never its message", async () => {
    standin.fault("GET", rosterPath, {
      status: 404,
      envelope: { code: "NOT_FOUND", message: "Engagement of Ada Lovelace not found" },
      requestId: "req-42",
    });
    const { result } = renderHook(() => useEngagementRoster(ENGAGEMENT_ID), { wrapper });
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(logged[0]!.context).toEqual({
      action: "api-query",
      component: "engagement-roster",
      errorName: "ApiError",
      httpStatus: 404,
      errorCode: "NOT_FOUND",
      requestId: "req-42",
      online: true,
    });
  });

  it("logs the error itself for a contract mismatch", async () => {
    standin.fault("GET", rosterPath, { ...badRoster, requestId: "bad id with blanks" });
    const { result } = renderHook(() => useEngagementRoster(ENGAGEMENT_ID), { wrapper });
    await waitFor(() => expect(result.current.isError).toBe(true), { timeout: 4_000 });
    const context = logged[0]!.context!;
    expect(context).toMatchObject({ errorCode: "RESPONSE_CONTRACT_MISMATCH", httpStatus: 200 });
    expect(context.requestId).toBeUndefined();
    expect(context.error).toBe(result.current.error);
  });

  it("does not read without an engagement or when turned off", async () => {
    renderHook(() => useEngagementRoster(""), { wrapper });
    renderHook(() => useEngagementRoster(ENGAGEMENT_ID, false), { wrapper });
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(standin.requests).toEqual([]);
  });

  it("keeps a read fresh for a minute and runs whatever the connectivity says", () => {
    const defaults = queryClient.getDefaultOptions();
    expect(defaults.queries).toMatchObject({ staleTime: 60_000, networkMode: "always" });
    expect(defaults.mutations).toMatchObject({ networkMode: "always", retry: false });
  });
});

describe("writes", () => {
  it("never retries a failed write and logs it under the write's key", async () => {
    standin.fault("PATCH", "/api/me/preferences", { status: 503 });
    const { result } = renderHook(
      () => {
        const client = useApiClient();
        return useMutation({
          mutationKey: ["me", "preferences"],
          mutationFn: (body: object) => client.patch("/api/me/preferences", z.unknown(), body),
        });
      },
      { wrapper },
    );
    result.current.mutate({ shareImprovementLogs: false });
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(standin.requests).toHaveLength(1);
    expect(logged).toEqual([
      {
        level: "error",
        message: "API mutation failed",
        context: expect.objectContaining({ action: "api-mutation", component: "me", httpStatus: 503 }),
      },
    ]);
  });

  it("does not log a cancelled request", async () => {
    standin.fault("PATCH", "/api/me/preferences", { delayMs: 5_000 });
    const controller = new AbortController();
    const { result } = renderHook(
      () => {
        const client = useApiClient();
        return useMutation({
          mutationFn: () => client.patch("/api/me/preferences", z.unknown(), {}, { signal: controller.signal }),
        });
      },
      { wrapper },
    );
    result.current.mutate();
    controller.abort();
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(result.current.error?.name).toBe("AbortError");
    expect(logged).toEqual([]);
  });
});

describe("provider", () => {
  it("refuses to give a client outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    expect(() => renderHook(() => useApiClient())).toThrow(/^useApiClient must be used inside <ApiClientProvider>\./);
  });
});
