import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { expect, it } from "vitest";

import { refreshBusinessFamilies } from "./family-refresh";

it("refetches the business data on screen, marks the rest stale and leaves other reads alone", async () => {
  const client = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
  const fetched: string[] = [];
  const observe = (key: string[]) => {
    const observer = new QueryObserver(client, {
      queryKey: key,
      queryFn: async () => {
        fetched.push(key.join("/"));
        return key.join("/");
      },
    });
    const unsubscribe = observer.subscribe(() => {});
    return { observer, unsubscribe };
  };
  const engagements = observe(["engagements", "list", "all", "active"]);
  const profile = observe(["profile", "detail"]);
  const schools = observe(["schools"]);
  await Promise.all([engagements, profile, schools].map(({ observer }) => observer.refetch()));
  schools.unsubscribe(); // off screen from here on
  fetched.length = 0;

  await refreshBusinessFamilies(client);

  expect(fetched).toEqual(["engagements/list/all/active"]);
  expect(client.getQueryState(["schools"])?.isInvalidated).toBe(true);
  expect(client.getQueryState(["profile", "detail"])?.isInvalidated).toBe(false);
  engagements.unsubscribe();
  profile.unsubscribe();
});
