import type { QueryClient } from "@tanstack/react-query";

/** The business data a regained window focus brings up to date. */
export const FOCUS_REFRESH_FAMILIES: readonly string[] = [
  "schools",
  "dpas",
  "engagements",
  "orders",
  "connect",
  "engagement-roster",
  "enrollments",
  "delivery-batches",
];

/** Marks the families stale and refetches those on screen, letting running reads finish. */
export function refreshBusinessFamilies(client: QueryClient): Promise<void> {
  return client.invalidateQueries(
    { predicate: (query) => FOCUS_REFRESH_FAMILIES.includes(String(query.queryKey[0])), refetchType: "active" },
    { cancelRefetch: false },
  );
}
