import { useQuery } from "@tanstack/react-query";
import { z } from "zod";

import { apiPath, type ApiClient } from "./client";
import { dataEnvelope, dateTimeText, plainText, sheetSafeText } from "./schemas";
import { useApiClient } from "./provider";

/** A student on an engagement's roster. */
export const rosterStudentSchema = z.object({
  _v: z.number().default(1),
  id: z.uuid(),
  photographerId: z.uuid(),
  schoolId: z.uuid(),
  firstName: plainText.pipe(z.string().min(1)),
  lastName: plainText.pipe(z.string().min(1)),
  grade: sheetSafeText.pipe(z.string().min(1)),
  classroom: sheetSafeText.pipe(z.string().min(1)),
  studentNumber: sheetSafeText.optional(),
  createdAt: dateTimeText,
  updatedAt: dateTimeText,
});

export type RosterStudent = z.infer<typeof rosterStudentSchema>;

export const rosterResponseSchema = dataEnvelope(z.array(rosterStudentSchema));

export const engagementRosterKey = (engagementId: string) => ["engagement-roster", engagementId] as const;

export async function fetchEngagementRoster(
  client: ApiClient,
  engagementId: string,
  signal?: AbortSignal,
): Promise<RosterStudent[]> {
  const result = await client.get(apiPath`/api/engagements/${engagementId}/roster`, rosterResponseSchema, { signal });
  return result.data.data;
}

/** The roster of one engagement, shared by every screen that shows students. */
export function useEngagementRoster(engagementId: string, enabled = true) {
  const client = useApiClient();
  return useQuery({
    queryKey: engagementRosterKey(engagementId),
    queryFn: ({ signal }) => fetchEngagementRoster(client, engagementId, signal),
    enabled: enabled && engagementId !== "",
  });
}
