import type { QueryClient } from "@tanstack/react-query";
import { createRouter, type RouterHistory } from "@tanstack/react-router";

import { routeTree } from "./route-tree";
import { NotFoundPage, RouteErrorScreen, RoutePendingScreen } from "./route-screens";
import { parsePlainSearch, stringifyPlainSearch } from "./search";

export const PENDING_DELAY_MS = 400;

export function createAppRouter(queryClient: QueryClient, history?: RouterHistory) {
  return createRouter({
    routeTree,
    history,
    context: { queryClient },
    // A route's code starts loading when a link to it is hovered or focused.
    defaultPreload: "intent",
    scrollRestoration: true,
    defaultPendingMs: PENDING_DELAY_MS,
    defaultPendingComponent: RoutePendingScreen,
    defaultErrorComponent: RouteErrorScreen,
    defaultNotFoundComponent: NotFoundPage,
    parseSearch: parsePlainSearch,
    stringifySearch: stringifyPlainSearch,
  });
}

export type AppRouter = ReturnType<typeof createAppRouter>;

declare module "@tanstack/react-router" {
  interface Register {
    router: AppRouter;
  }
}
