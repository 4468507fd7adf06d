// Cache keys shared by every screen that shows engagements.
export interface EngagementListOptions {
  schoolId?: string;
  includeArchived?: boolean;
}

export const engagementKeys = {
  all: ["engagements"] as const,
  lists: ["engagements", "list"] as const,
  list: (options: EngagementListOptions = {}) =>
    ["engagements", "list", options.schoolId ?? "all", options.includeArchived === true ? "all-status" : "active"] as const,
  details: ["engagements", "detail"] as const,
  detail: (id: string) => ["engagements", "detail", id] as const,
  enrollments: (id: string) => ["engagements", "enrollments", id] as const,
  remove: ["engagements", "delete"] as const,
};
