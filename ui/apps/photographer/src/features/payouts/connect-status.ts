// The payments account's status, read by the payouts section, the return
// route and any screen that gates on payouts.
import { useApiClient, type ApiClient } from "@lumenfold/api-client";
import { useQuery } from "@tanstack/react-query";

import { connectStatusResponseSchema, type ConnectStatus } from "./connect-record";

export const connectKeys = {
  status: ["connect", "status"] as const,
};

export const CONNECT_STATUS_PATH = "/api/connect/status";

export async function fetchConnectStatus(client: ApiClient, signal?: AbortSignal): Promise<ConnectStatus> {
  const answer = await client.get(CONNECT_STATUS_PATH, connectStatusResponseSchema, { signal });
  return answer.data.data;
}

export function useConnectStatus() {
  const client = useApiClient();
  return useQuery({
    queryKey: connectKeys.status,
    queryFn: ({ signal }) => fetchConnectStatus(client, signal),
  });
}
