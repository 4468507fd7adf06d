// Cache keys of schools and their agreements.
export const schoolKeys = {
  all: ["schools"] as const,
  lists: ["schools", "list"] as const,
  list: (archived: boolean) => ["schools", "list", archived ? "archived" : "active"] as const,
  detail: (id: string) => ["schools", "detail", id] as const,
};

export const dpaKeys = {
  all: ["dpas"] as const,
  lists: ["dpas", "list"] as const,
  list: (schoolId?: string) => ["dpas", "list", schoolId ?? "all"] as const,
  detail: (id: string) => ["dpas", "detail", id] as const,
};
