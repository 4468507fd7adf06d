import { dataEnvelope, useApiClient } from "@lumenfold/api-client";
import { photographerProfileSchema, SIGNATURE_ATTESTATION_VERSION, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { useMutation, useQueryClient } from "@tanstack/react-query";

import { profileKeys } from "../profile/use-profile";

const profileResponseSchema = dataEnvelope(photographerProfileSchema);

export interface AdoptionInput {
  signatureDataUrl: string;
  email: string;
}

/** Posts the adopted signature image; the answer replaces the cached profile. */
export function useAdoptSignature() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  return useMutation<PhotographerProfile, Error, AdoptionInput>({
    mutationFn: async ({ signatureDataUrl, email }) =>
      (
        await client.post("/api/photographer/signature", profileResponseSchema, {
          signatureDataUrl,
          intentAttestationVersion: SIGNATURE_ATTESTATION_VERSION,
          adoptedAuthorityEmail: email.trim(),
        })
      ).data.data,
    onSuccess: (profile) => queryClient.setQueryData(profileKeys.detail, profile),
  });
}
