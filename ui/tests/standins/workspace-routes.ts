// The stand-in's workspace paths: the photographer's profile and the
// engagement list and detail, in the service's forms.
import type { Hono } from "hono";

import { engagementsFixture, profileFixture, shootDayRollupsFixture } from "./workspace-fixtures";

export interface WorkspaceState {
  /** The profile answer's record; a test may replace it (a new photographer, a malformed record). */
  profile: unknown;
  engagements: Array<ReturnType<typeof engagementsFixture>[number]>;
}

export function freshWorkspaceState(): WorkspaceState {
  return { profile: profileFixture(), engagements: engagementsFixture() };
}

const notFound = { error: { code: "NOT_FOUND", message: "Engagement not found" } };

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerWorkspaceRoutes(app: Hono<any>, state: () => WorkspaceState): void {
  app.get("/api/photographer/profile", (c) => c.json({ data: state().profile }));

  // A partial update: each top-level field sent replaces the stored one.
  app.put("/api/photographer/profile", (c) => {
    const body: unknown = c.get("body");
    if (typeof body !== "object" || body === null || Array.isArray(body)) {
      return c.json({ error: { code: "VALIDATION_ERROR", message: "Body must be an object" } }, 400);
    }
    const current = state().profile as Record<string, unknown>;
    state().profile = { ...current, ...(body as Record<string, unknown>) };
    return c.json({ data: state().profile });
  });

  app.get("/api/photographer/engagements", (c) => {
    const schoolId = c.req.query("schoolId");
    const includeArchived = c.req.query("includeArchived") === "true";
    const rows = state().engagements.filter(
      (row) => (schoolId === undefined || row.schoolId === schoolId) && (includeArchived || !("deletedAt" in row)),
    );
    return c.json({ data: rows });
  });

  app.get("/api/photographer/engagements/:engagementId", (c) => {
    const id = c.req.param("engagementId");
    const row = state().engagements.find((candidate) => candidate.id === id);
    if (row === undefined) return c.json(notFound, 404);
    return c.json({ data: row, shootDayRollups: shootDayRollupsFixture(id) });
  });
}
