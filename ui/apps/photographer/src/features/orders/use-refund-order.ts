// Starts a refund of one order; once the service has it, the order list is
// read again so every screen shows the refund.
import { apiPath, useApiClient, type ApiClient } from "@lumenfold/api-client";
import { useMutation, useQueryClient } from "@tanstack/react-query";

import type { Refund } from "./refund-record";
import { refundResponseSchema, type RefundRequest } from "./refund-request";
import { orderKeys } from "./use-my-orders";

export const refundOrderKey = ["orders", "refund"] as const;

export async function refundOrder(client: ApiClient, orderId: string, body: RefundRequest): Promise<Refund> {
  const answer = await client.post(apiPath`/api/orders/${orderId}/refunds`, refundResponseSchema, body);
  return answer.data.data.refund;
}

export interface RefundOrderVariables {
  orderId: string;
  body: RefundRequest;
}

export function useRefundOrder() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  return useMutation({
    mutationKey: refundOrderKey,
    mutationFn: ({ orderId, body }: RefundOrderVariables) => refundOrder(client, orderId, body),
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: orderKeys.mine }),
  });
}
