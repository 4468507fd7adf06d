// The photographer's orders, read once for every screen that shows them.
import { useApiClient, type ApiClient } from "@lumenfold/api-client";
import { useQuery, type UseQueryOptions } from "@tanstack/react-query";

import { orderListResponseSchema, type Order } from "./order-record";

export const orderKeys = {
  all: ["orders"] as const,
  mine: ["orders", "list", "mine"] as const,
};

export async function fetchMyOrders(client: ApiClient, signal?: AbortSignal): Promise<Order[]> {
  const answer = await client.get("/api/orders/mine", orderListResponseSchema, { signal });
  return answer.data.data;
}

export type MyOrdersOptions = Omit<UseQueryOptions<Order[], Error, Order[], typeof orderKeys.mine>, "queryKey" | "queryFn">;

/** Every order of the signed-in photographer; `options` (such as `enabled`) reach the query as given. */
export function useMyOrders(options: MyOrdersOptions = {}) {
  const client = useApiClient();
  return useQuery({
    ...options,
    queryKey: orderKeys.mine,
    queryFn: ({ signal }) => fetchMyOrders(client, signal),
  });
}
