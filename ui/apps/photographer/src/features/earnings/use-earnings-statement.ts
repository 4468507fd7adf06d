// The earnings statement of one year, cached with the orders it is made of.
import { useApiClient, type ApiClient } from "@lumenfold/api-client";
import { useQuery } from "@tanstack/react-query";

import { earningsStatementResponseSchema, type EarningsStatement } from "./statement-record";

export const earningsKeys = {
  statement: (year: number) => ["orders", "earnings", year] as const,
};

export const STATEMENT_PATH = "/api/orders/earnings-statement";

export async function fetchEarningsStatement(client: ApiClient, year: number, signal?: AbortSignal): Promise<EarningsStatement> {
  const answer = await client.get(STATEMENT_PATH, earningsStatementResponseSchema, { params: { year: String(year) }, signal });
  return answer.data.data;
}

export function useEarningsStatement(year: number) {
  const client = useApiClient();
  return useQuery({
    queryKey: earningsKeys.statement(year),
    queryFn: ({ signal }) => fetchEarningsStatement(client, year, signal),
  });
}
