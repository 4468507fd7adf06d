import { dataEnvelope, useApiClient } from "@lumenfold/api-client";
import { useQuery } from "@tanstack/react-query";

import { modelManifestSchema } from "./model-install-state";

const manifestResponseSchema = dataEnvelope(modelManifestSchema);

export const modelManifestKey = ["onboarding", "model-manifest"] as const;

/** The face models this computer needs, with their download addresses. */
export function useModelManifest(enabled: boolean) {
  const client = useApiClient();
  return useQuery({
    queryKey: modelManifestKey,
    queryFn: async ({ signal }) => (await client.get("/api/photographer/model-manifest", manifestResponseSchema, { signal })).data.data,
    staleTime: 60_000,
    refetchOnWindowFocus: false,
    enabled,
  });
}
