import { dataEnvelope, useApiClient } from "@lumenfold/api-client";
import { photographerProfileSchema, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { useMutation, useQueryClient } from "@tanstack/react-query";

import { profileKeys } from "../profile/use-profile";

const profileResponseSchema = dataEnvelope(photographerProfileSchema);

/** Records the current terms for the signed-in photographer; the answer replaces the cached profile. */
export function useRecordTosAcceptance() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  return useMutation<PhotographerProfile, Error, void>({
    mutationFn: async () => (await client.post("/api/photographer/tos-acceptance", profileResponseSchema)).data.data,
    onSuccess: (profile) => queryClient.setQueryData(profileKeys.detail, profile),
  });
}
