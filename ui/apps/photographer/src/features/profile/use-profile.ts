import { dataEnvelope, useApiClient, type ApiClient } from "@lumenfold/api-client";
import { photographerProfileSchema, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { useQuery } from "@tanstack/react-query";

export const profileKeys = {
  detail: ["profile", "detail"] as const,
};

const profileResponseSchema = dataEnvelope(photographerProfileSchema);

export async function fetchProfile(client: ApiClient, signal?: AbortSignal): Promise<PhotographerProfile> {
  const answer = await client.get("/api/photographer/profile", profileResponseSchema, { signal });
  return answer.data.data;
}

/** The photographer's profile, cached once for the page. */
export function useProfile() {
  const client = useApiClient();
  return useQuery({
    queryKey: profileKeys.detail,
    queryFn: ({ signal }) => fetchProfile(client, signal),
    refetchOnWindowFocus: false,
    retryOnMount: false,
  });
}
