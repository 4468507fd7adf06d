import type { QueryClient } from "@tanstack/react-query";

/** What every route may reach: the page's data cache. */
export interface RouterContext {
  queryClient: QueryClient;
}
