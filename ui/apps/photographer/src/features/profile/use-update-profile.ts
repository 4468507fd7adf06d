// Optimistic profile updates: the cache shows the merged value at once, the
// service's answer replaces it, and a failure puts the earlier value back.
import { dataEnvelope, useApiClient } from "@lumenfold/api-client";
import { photographerProfileSchema, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { useMutation, useQueryClient } from "@tanstack/react-query";

import { mergeProfile, type ProfilePatch } from "./profile-merge";
import { profileKeys } from "./use-profile";

const profileResponseSchema = dataEnvelope(photographerProfileSchema);

export const updateProfileKey = ["profile", "update"] as const;

interface UpdateContext {
  previous: PhotographerProfile | undefined;
}

export function useUpdateProfile() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  return useMutation<PhotographerProfile, Error, ProfilePatch, UpdateContext>({
    mutationKey: updateProfileKey,
    mutationFn: async (patch) => (await client.put("/api/photographer/profile", profileResponseSchema, patch)).data.data,
    onMutate: async (patch) => {
      await queryClient.cancelQueries({ queryKey: profileKeys.detail });
      const previous = queryClient.getQueryData<PhotographerProfile>(profileKeys.detail);
      if (previous !== undefined) queryClient.setQueryData(profileKeys.detail, mergeProfile(previous, patch));
      return { previous };
    },
    onSuccess: (profile) => {
      queryClient.setQueryData(profileKeys.detail, profile);
    },
    onError: (_error, _patch, context) => {
      if (context?.previous !== undefined) queryClient.setQueryData(profileKeys.detail, context.previous);
    },
  });
}
