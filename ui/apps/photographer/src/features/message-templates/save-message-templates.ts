// Stores the photographer's message templates through the profile update,
// changing the cached profile at once and restoring it when the save fails.
import { dataEnvelope, type ApiClient } from "@lumenfold/api-client";
import { photographerProfileSchema, type PhotographerProfile } from "@lumenfold/workspace-ui";
import type { QueryClient } from "@tanstack/react-query";

import { profileKeys } from "../profile/use-profile";

export type MessageTemplates = NonNullable<PhotographerProfile["messageTemplates"]>;

const profileAnswerSchema = dataEnvelope(photographerProfileSchema);

export async function saveMessageTemplates(client: ApiClient, queryClient: QueryClient, templates: MessageTemplates): Promise<void> {
  const before = queryClient.getQueryData<PhotographerProfile>(profileKeys.detail);
  let optimistic: PhotographerProfile | undefined;
  if (before !== undefined) {
    optimistic = { ...before, messageTemplates: templates };
    queryClient.setQueryData(profileKeys.detail, optimistic);
  }
  try {
    const answer = await client.put("/api/photographer/profile", profileAnswerSchema, { messageTemplates: templates });
    queryClient.setQueryData(profileKeys.detail, answer.data.data);
  } catch (error) {
    // A later save may already have replaced the optimistic record; only ours is rolled back.
    if (optimistic !== undefined && queryClient.getQueryData(profileKeys.detail) === optimistic) {
      queryClient.setQueryData(profileKeys.detail, before);
    }
    throw error;
  }
}
