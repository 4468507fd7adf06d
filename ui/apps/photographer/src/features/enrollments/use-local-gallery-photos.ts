// The engagement page's reads of parents' enrollments and their collisions,
// resolving a collision, and the engagement's local photo rows from the core.
import { apiPath, useApiClient, type ApiClient, type ApiResult } from "@lumenfold/api-client";
import { useMutation, useQuery } from "@tanstack/react-query";

import { engagementKeys } from "../engagements/engagement-keys";
import { invokeCore, type PhotoRow } from "../shell-bridge/core-commands";
import {
  collisionListResponseSchema,
  collisionResolutionResponseSchema,
  enrollmentListResponseSchema,
  type CollisionResolution,
  type CollisionResolutionAnswer,
  type Enrollment,
  type EnrollmentCollision,
} from "./enrollment-record";

export const enrollmentKeys = {
  byEngagement: (engagementId: string) => ["enrollments", "byEngagement", engagementId] as const,
  conflicts: (engagementId: string) => [...engagementKeys.detail(engagementId), "conflicts"] as const,
  localPhotos: (engagementId: string) => ["local-gallery-photos", engagementId] as const,
};

/** The parsed records with the rest of the client's answer. */
const unwrap = <T>(answer: ApiResult<{ data: T }>): ApiResult<T> => ({ ...answer, data: answer.data.data });

export async function fetchEnrollments(client: ApiClient, engagementId: string, signal?: AbortSignal): Promise<ApiResult<Enrollment[]>> {
  return unwrap(await client.get(apiPath`/api/photographer/engagements/${engagementId}/enrollments`, enrollmentListResponseSchema, { signal }));
}

export async function fetchCollisions(client: ApiClient, engagementId: string, signal?: AbortSignal): Promise<ApiResult<EnrollmentCollision[]>> {
  return unwrap(await client.get(apiPath`/api/photographer/engagements/${engagementId}/conflicts`, collisionListResponseSchema, { signal }));
}

export async function resolveCollision(
  client: ApiClient,
  enrollmentId: string,
  resolution: CollisionResolution,
): Promise<ApiResult<CollisionResolutionAnswer>> {
  return unwrap(await client.post(apiPath`/api/photographer/enrollments/${enrollmentId}/resolve-conflict`, collisionResolutionResponseSchema, { resolution }));
}

export function useEnrollments(engagementId: string) {
  const client = useApiClient();
  return useQuery({
    queryKey: enrollmentKeys.byEngagement(engagementId),
    queryFn: ({ signal }) => fetchEnrollments(client, engagementId, signal),
    enabled: engagementId !== "",
  });
}

export function useEnrollmentCollisions(engagementId: string) {
  const client = useApiClient();
  return useQuery({
    queryKey: enrollmentKeys.conflicts(engagementId),
    queryFn: ({ signal }) => fetchCollisions(client, engagementId, signal),
    enabled: engagementId !== "",
  });
}

export function useResolveCollision() {
  const client = useApiClient();
  return useMutation({
    mutationFn: ({ enrollmentId, resolution }: { enrollmentId: string; resolution: CollisionResolution }) =>
      resolveCollision(client, enrollmentId, resolution),
  });
}

/** The engagement's photos as the core's manifest holds them; read afresh on every use. */
export function useLocalGalleryPhotos(engagementId: string) {
  return useQuery<PhotoRow[]>({
    queryKey: enrollmentKeys.localPhotos(engagementId),
    queryFn: () => invokeCore("list_session_photos", { engagementId }),
    enabled: engagementId !== "",
    staleTime: 0,
  });
}
