// The stand-in's workspace paths: the photographer's profile and the
// engagement list and detail, in the service's forms.
import type { Hono } from "hono";

import { SEEDED_PHOTOGRAPHER_EMAIL } from "./fixtures";
import { engagementsFixture, profileFixture, shootDayRollupsFixture } from "./workspace-fixtures";

export interface WorkspaceState {
  /** The address the photographer signs in with. */
  accountEmail: string;
  /** The profile answer's record; a test may replace it (a new photographer, a malformed record). */
  profile: unknown;
  engagements: Array<ReturnType<typeof engagementsFixture>[number]>;
}

export function freshWorkspaceState(): WorkspaceState {
  return { accountEmail: SEEDED_PHOTOGRAPHER_EMAIL, profile: profileFixture(), engagements: engagementsFixture() };
}

const NULLABLE = new Set(["phone", "website"]);

/**
 * The service's profile merge: phone and website may be cleared with null,
 * the onboarding steps merge key by key, the parent message may be cleared
 * with null, every other field replaces the stored value whole.
 */
export function applyProfilePatch(stored: Record<string, unknown>, patch: Record<string, unknown>): Record<string, unknown> {
  const next: Record<string, unknown> = { ...stored };
  for (const [key, value] of Object.entries(patch)) {
    if (value === undefined) continue;
    if (NULLABLE.has(key) && value === null) {
      delete next[key];
    } else if (key === "onboardingStepsCompleted") {
      next[key] = { ...(stored[key] as object | undefined), ...(value as object) };
    } else if (key === "messageTemplates") {
      const merged: Record<string, unknown> = { ...(stored[key] as object | undefined), ...(value as object) };
      if (merged.parentMessage === null) delete merged.parentMessage;
      next[key] = merged;
    } else {
      next[key] = value;
    }
  }
  next.updatedAt = new Date().toISOString();
  return next;
}

function addressSuggestionsFixture() {
  return [
    {
      id: "s-1",
      label: "123 Main St, Springfield, IL 62701",
      address: { street1: "123 Main St", city: "Springfield", state: "IL", postalCode: "62701" },
    },
    {
      id: "s-2",
      label: "1230 Main Ave, Portland, OR 97201",
      address: { street1: "1230 Main Ave", city: "Portland", state: "OR", postalCode: "97201" },
    },
  ];
}

function schoolSuggestionsFixture() {
  return [
    {
      id: "p-1",
      label: "Lincoln Elementary",
      name: "Lincoln Elementary",
      secondary: "450 Oak St, Springfield, IL 62702",
      address: { street1: "450 Oak St", city: "Springfield", state: "IL", postalCode: "62702", latitude: 39.78, longitude: -89.65, countryCode: "US" },
    },
  ];
}

const notFound = { error: { code: "NOT_FOUND", message: "Engagement not found" } };

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerWorkspaceRoutes(app: Hono<any>, state: () => WorkspaceState): void {
  app.get("/api/photographer/profile", (c) => c.json({ data: state().profile }));

  app.put("/api/photographer/profile", (c) => {
    const patch: unknown = c.get("body");
    if (typeof patch !== "object" || patch === null || Array.isArray(patch)) {
      return c.json({ error: { code: "VALIDATION_ERROR", message: "Request body is invalid" } }, 400);
    }
    const next = applyProfilePatch(state().profile as Record<string, unknown>, patch as Record<string, unknown>);
    state().profile = next;
    return c.json({ data: next });
  });

  app.get("/api/me/address-suggestions", (c) => {
    const q = (c.req.query("q") ?? "").trim();
    if (q.length < 3 || q.length > 120) return c.json({ error: { code: "VALIDATION_ERROR", message: "q must be 3 to 120 characters" } }, 400);
    const limit = Number(c.req.query("limit") ?? "5");
    const kind = c.req.query("kind") ?? "address";
    const bias = c.req.query("biasPostalCode");
    if ((kind !== "address" && kind !== "school") || (bias !== undefined && !/^\d{5}$/.test(bias))) {
      return c.json({ error: { code: "VALIDATION_ERROR", message: "kind or biasPostalCode is invalid" } }, 400);
    }
    const rows = kind === "school" ? schoolSuggestionsFixture() : addressSuggestionsFixture();
    const suggestions = rows.filter((row) => row.label.toLowerCase().includes(q.toLowerCase()));
    return c.json({ data: { suggestions: suggestions.slice(0, limit) } });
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
