import { apiPath, useApiClient, type ApiClient, type QueryParams } from "@lumenfold/api-client";
import { useQuery } from "@tanstack/react-query";

import { engagementKeys, type EngagementListOptions } from "./engagement-keys";
import { engagementDetailResponseSchema, engagementListResponseSchema, type EngagementDetail } from "./engagement-record";

const DETAIL_STALE_MS = 30_000;

export async function fetchEngagements(client: ApiClient, options: EngagementListOptions = {}, signal?: AbortSignal) {
  const params: QueryParams = {};
  if (options.schoolId !== undefined) params.schoolId = options.schoolId;
  if (options.includeArchived === true) params.includeArchived = "true";
  const answer = await client.get("/api/photographer/engagements", engagementListResponseSchema, { params, signal });
  return answer.data.data;
}

export async function fetchEngagementDetail(client: ApiClient, id: string, signal?: AbortSignal): Promise<EngagementDetail> {
  const answer = await client.get(apiPath`/api/photographer/engagements/${id}`, engagementDetailResponseSchema, { signal });
  return answer.data;
}

/** The engagement list; only the options given reach the service. */
export function useEngagements(options: EngagementListOptions = {}) {
  const client = useApiClient();
  return useQuery({
    queryKey: engagementKeys.list(options),
    queryFn: ({ signal }) => fetchEngagements(client, options, signal),
  });
}

export interface EngagementDetailOptions {
  refetchInterval?: number | false;
}

function useEngagementDetailQuery<T>(id: string, select: (detail: EngagementDetail) => T, options: EngagementDetailOptions) {
  const client = useApiClient();
  return useQuery({
    queryKey: engagementKeys.detail(id),
    queryFn: ({ signal }) => fetchEngagementDetail(client, id, signal),
    staleTime: DETAIL_STALE_MS,
    enabled: id !== "",
    refetchInterval: options.refetchInterval,
    select,
  });
}

/** One engagement (from its detail read). */
export function useEngagement(id: string, options: EngagementDetailOptions = {}) {
  return useEngagementDetailQuery(id, (detail) => detail.data, options);
}

/** The shoot-day rollups of the same detail read. */
export function useShootDayRollups(id: string, options: EngagementDetailOptions = {}) {
  return useEngagementDetailQuery(id, (detail) => detail.shootDayRollups, options);
}
