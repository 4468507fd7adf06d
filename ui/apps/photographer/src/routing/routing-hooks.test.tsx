import { render } from "@testing-library/react";
import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";

import { GATING_FRESHNESS_MS, gatingFreshness, gatingRefetchInterval } from "./gating-freshness";
import { useFocusOnMount } from "./use-focus-on-mount";
import { pathTarget } from "./use-navigate-to-path";

describe("pathTarget", () => {
  it.each<[string, string | undefined, string | undefined, string]>([
    ["/dashboard/docs", "/guides/start", undefined, "/dashboard/docs/guides/start"],
    ["/dashboard/docs/", "/guides/start", undefined, "/dashboard/docs/guides/start"],
    ["/dashboard/docs", "//evil.example", undefined, "/dashboard/docs/"],
    ["/dashboard/docs", "/dashboard/docs/x", "/index", "/dashboard/docs/index"],
    ["/", "/dashboard/orders", undefined, "/dashboard/orders"],
    ["", undefined, undefined, "/"],
  ])("under %j, %j (fallback %j) leads to %j", (basePath, path, fallback, expected) => {
    expect(pathTarget(basePath, path, fallback)).toBe(expected);
  });
});

describe("useFocusOnMount", () => {
  afterEach(() => vi.useRealTimers());

  function Field({ enabled }: { enabled?: boolean }) {
    const ref = useFocusOnMount<HTMLInputElement>(enabled);
    return <input ref={ref} aria-label="field" />;
  }

  it("focuses on the next tick, and not at all when disabled or unmounted first", () => {
    vi.useFakeTimers();
    const first = render(<Field />);
    expect(document.activeElement).toBe(document.body);
    vi.runAllTimers();
    expect(document.activeElement).toBe(first.getByLabelText("field"));
    first.unmount();

    const disabled = render(<Field enabled={false} />);
    vi.runAllTimers();
    expect(document.activeElement).toBe(document.body);
    disabled.unmount();

    const gone = render(<Field />);
    const input = gone.getByLabelText("field");
    const focus = vi.spyOn(input, "focus");
    gone.unmount();
    vi.runAllTimers();
    expect(focus).not.toHaveBeenCalled();
  });
});

describe("gating freshness", () => {
  it("reads again on mount and focus, polling only while active", () => {
    expect(gatingFreshness(true)).toEqual({ refetchOnMount: "always", refetchOnWindowFocus: "always", refetchInterval: GATING_FRESHNESS_MS });
    expect(gatingFreshness(false).refetchInterval).toBe(false);
  });

  it("polls while the predicate holds for the current data", () => {
    const client = new QueryClient();
    client.setQueryData(["gallery", "1"], { status: "publishing" });
    const observer = new QueryObserver<{ status: string }>(client, { queryKey: ["gallery", "1"], enabled: false });
    const interval = gatingRefetchInterval<{ status: string }>((data) => data?.status === "publishing");
    const query = observer.getCurrentQuery();
    expect(interval(query as never)).toBe(GATING_FRESHNESS_MS);
    client.setQueryData(["gallery", "1"], { status: "published" });
    expect(interval(query as never)).toBe(false);
  });
});
