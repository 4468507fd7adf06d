import { ApiClientProvider, createApiClient, createAppQueryClient } from "@lumenfold/api-client";
import { photographerProfileSchema, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { createServiceStandin, type ServiceStandin } from "../../../../../tests/standins/service";
import { profileFixture } from "../../../../../tests/standins/workspace-fixtures";
import { makeSuggestionFetch } from "./address-suggestions";
import { profileKeys } from "./use-profile";
import { useUpdateProfile } from "./use-update-profile";

let standin: ServiceStandin;
let queryClient: QueryClient;
const getToken = async () => STANDIN_TOKEN;
const client = createApiClient({ baseUrl: "http://service.test", getToken });

function wrapper({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={queryClient}>
      <ApiClientProvider baseUrl="http://service.test" getToken={getToken}>{children}</ApiClientProvider>
    </QueryClientProvider>
  );
}

const cached = () => queryClient.getQueryData<PhotographerProfile>(profileKeys.detail);

beforeEach(() => {
  standin = createServiceStandin();
  vi.stubGlobal("fetch", standin.fetch);
  queryClient = createAppQueryClient();
  queryClient.setQueryData(profileKeys.detail, photographerProfileSchema.parse({ ...profileFixture(), phone: "2125550199" }));
  for (const level of ["debug", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  queryClient.clear();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("useUpdateProfile", () => {
  it("shows the merged value at once and then the service's answer", async () => {
    standin.fault("PUT", "/api/photographer/profile", { status: 200, body: { data: { ...profileFixture(), firstName: "Ana", lastName: "Service" } }, delayMs: 100 });
    const { result } = renderHook(() => useUpdateProfile(), { wrapper });
    act(() => result.current.mutate({ firstName: "Ana", phone: null }));
    await waitFor(() => expect(cached()?.firstName).toBe("Ana"));
    expect(cached()?.phone).toBeUndefined();
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(cached()?.lastName).toBe("Service");
  });

  it("puts the earlier value back when the service refuses", async () => {
    standin.fault("PUT", "/api/photographer/profile", { status: 500, envelope: { code: "INTERNAL_ERROR", message: "down" } });
    const before = cached();
    const { result } = renderHook(() => useUpdateProfile(), { wrapper });
    act(() => result.current.mutate({ donationPercentStandard: 10 }));
    await waitFor(() => expect(result.current.isError).toBe(true));
    expect(cached()).toEqual(before);
  });
});

describe("address suggestions", () => {
  it("asks with the query and only the options given, and answers a repeat from the cache", async () => {
    const fetchPlain = makeSuggestionFetch(client, queryClient);
    const signal = new AbortController().signal;
    expect((await fetchPlain("123 Main", signal)).map((s) => s.id)).toEqual(["s-1"]);
    await fetchPlain("123 Main", signal);
    await makeSuggestionFetch(client, queryClient, { biasPostalCode: "62701", kind: "school", limit: 2 })("123 Main", signal);
    const lookups = standin.requests.filter((r) => r.path === "/api/me/address-suggestions").map((r) => r.query);
    expect(lookups).toEqual([{ q: "123 Main" }, { q: "123 Main", limit: "2", biasPostalCode: "62701", kind: "school" }]);
  });

  it("fails without retrying when the service refuses", async () => {
    standin.fault("GET", "/api/me/address-suggestions", { status: 503, envelope: { code: "SERVICE_UNAVAILABLE", message: "down" } });
    await expect(makeSuggestionFetch(client, queryClient)("123 Main", new AbortController().signal)).rejects.toThrow();
    expect(standin.requests.filter((r) => r.path === "/api/me/address-suggestions")).toHaveLength(1);
  });
});
