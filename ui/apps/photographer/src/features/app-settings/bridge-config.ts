// The edit bridge's configuration for the editor plug-in: the two folders
// and every engagement under the name the photographer knows it by.
import type { ApiClient } from "@lumenfold/api-client";
import type { DESKTOP_EDITORS, PhotographerProfile } from "@lumenfold/workspace-ui";
import type { QueryClient } from "@tanstack/react-query";

import { engagementDisplayName, type NamedSchool } from "../engagements/display-name";
import { engagementKeys } from "../engagements/engagement-keys";
import type { Engagement } from "../engagements/engagement-record";
import { fetchEngagements } from "../engagements/use-engagements";
import { schoolKeys } from "../schools/school-keys";
import { listSchools } from "../schools/school-api";
import { invokeCore } from "../shell-bridge/core-commands";

export type Editor = (typeof DESKTOP_EDITORS)[number];
export type Workspace = NonNullable<PhotographerProfile["desktopWorkspace"]>;

/** The edit-bridge form: no editor chosen yet is "". */
export interface BridgeForm {
  editor: Editor | "";
  outbox: string;
  inbox: string;
}

/** The stored workspace with the choice; for "none" the folders are left out, so the stored ones go. */
export function workspaceOf(stored: Workspace | undefined, form: BridgeForm & { editor: Editor }): Workspace {
  const { editorOutboxRoot: _outbox, editorInboxRoot: _inbox, ...rest } = stored ?? { editor: form.editor };
  if (form.editor === "none") return { ...rest, editor: "none" };
  return { ...rest, editor: form.editor, editorOutboxRoot: form.outbox, editorInboxRoot: form.inbox };
}

export interface BridgeEngagement {
  id: string;
  name: string;
}

export function bridgeEngagements(
  engagements: ReadonlyArray<Pick<Engagement, "id" | "schoolId" | "pictureDayDates">>,
  schools: readonly NamedSchool[],
  locale: string,
): BridgeEngagement[] {
  return engagements.map((engagement) => ({ id: engagement.id, name: engagementDisplayName(engagement, schools, locale) }));
}

/**
 * Writes the configuration from the engagement list and the schools (active
 * and archived, so an engagement of an archived school keeps its name),
 * read through the data cache.
 */
export async function writeBridgeConfig(
  queryClient: QueryClient,
  client: ApiClient,
  folders: { outboxRoot: string; inboxRoot: string },
  locale: string,
): Promise<void> {
  const [engagements, active, archived] = await Promise.all([
    queryClient.fetchQuery({ queryKey: engagementKeys.list(), queryFn: ({ signal }) => fetchEngagements(client, {}, signal) }),
    queryClient.fetchQuery({ queryKey: schoolKeys.list(false), queryFn: ({ signal }) => listSchools(client, false, signal) }),
    queryClient.fetchQuery({ queryKey: schoolKeys.list(true), queryFn: ({ signal }) => listSchools(client, true, signal) }),
  ]);
  await invokeCore("sync_edit_bridge_config", {
    outboxRoot: folders.outboxRoot,
    inboxRoot: folders.inboxRoot,
    engagements: bridgeEngagements(engagements, [...active, ...archived], locale),
    photographerId: null,
  });
}
