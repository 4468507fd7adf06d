import type { Query } from "@tanstack/react-query";

// Data that gates an action (may this gallery be published? is this day
// imported?) is read again on every mount and focus, and every ten seconds
// while it matters.

export const GATING_FRESHNESS_MS = 10_000;

export interface GatingReadSettings {
  refetchOnMount: "always";
  refetchOnWindowFocus: "always";
  refetchInterval: number | false;
}

export function gatingFreshness(active: boolean): GatingReadSettings {
  return {
    refetchOnMount: "always",
    refetchOnWindowFocus: "always",
    refetchInterval: active ? GATING_FRESHNESS_MS : false,
  };
}

/** A `refetchInterval` that polls while the predicate holds for the current data. */
export function gatingRefetchInterval<TData>(
  predicate: (data: TData | undefined) => boolean,
): (query: Query<TData, Error, TData, readonly unknown[]>) => number | false {
  return (query) => (predicate(query.state.data) ? GATING_FRESHNESS_MS : false);
}
