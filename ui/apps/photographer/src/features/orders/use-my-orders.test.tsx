import { ApiClientProvider, createAppQueryClient } from "@lumenfold/api-client";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ORDER_ID, orderFixture } from "./order-fixture";
import { orderKeys, useMyOrders } from "./use-my-orders";

let queryClient: QueryClient;
const fetchSpy = vi.fn<typeof fetch>();

function wrapper({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={queryClient}>
      <ApiClientProvider baseUrl="http://service.test" getToken={async () => "token"}>{children}</ApiClientProvider>
    </QueryClientProvider>
  );
}

beforeEach(() => {
  queryClient = createAppQueryClient();
  fetchSpy.mockImplementation(async () =>
    new Response(JSON.stringify({ data: [orderFixture()] }), { status: 200, headers: { "content-type": "application/json" } }),
  );
  vi.stubGlobal("fetch", fetchSpy);
});
afterEach(() => {
  queryClient.clear();
  fetchSpy.mockReset();
  vi.unstubAllGlobals();
});

describe("useMyOrders", () => {
  it("caches the list under the orders family and passes its options on", async () => {
    const { result, rerender } = renderHook(({ enabled }) => useMyOrders({ enabled }), { wrapper, initialProps: { enabled: false } });
    expect(result.current.fetchStatus).toBe("idle");
    expect(fetchSpy).not.toHaveBeenCalled();

    rerender({ enabled: true });
    await waitFor(() => expect(result.current.isSuccess).toBe(true));
    expect(result.current.data?.map((order) => order.id)).toEqual([ORDER_ID]);
    expect(queryClient.getQueryData(orderKeys.mine)).toBe(result.current.data);
    expect(orderKeys.mine).toEqual(["orders", "list", "mine"]);
  });
});
