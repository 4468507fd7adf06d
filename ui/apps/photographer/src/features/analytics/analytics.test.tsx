import { cleanup, render, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AnalyticsProvider, resetAnalyticsForTests, useAnalytics, type AnalyticsClient } from "./analytics";
import { FeatureFlagsProvider, useFlag } from "./feature-flags";
import { scrubEvent, scrubProperties } from "./scrub";

const FLAG = "message-templates-view";
const options = { host: "https://analytics.test", debug: false };

beforeEach(() => {
  localStorage.clear();
  resetAnalyticsForTests();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("scrubbing", () => {
  it.each<[string, unknown, unknown]>([
    ["an id segment of a pathname", { pathname: "/dashboard/schools/42" }, { pathname: "/dashboard/schools/:id" }],
    ["the same text under another key", { title: "/dashboard/schools/42" }, { title: "/dashboard/schools/42" }],
    [
      "a current URL with a query",
      { $current_url: "app://localhost/engagements/c3a1f7e2-5d4b/gallery?tab=x#top" },
      { $current_url: "app://localhost/engagements/:id/gallery" },
    ],
    ["a URL under another key loses its query only", { note: "https://x.test/a/42?q=1" }, { note: "https://x.test/a/42" }],
    ["array elements under a URL key", { visited_url: ["/a/1", "/b"] }, { visited_url: ["/a/:id", "/b"] }],
    ["a nested referrer", { nav: { Referrer: "/x/7?y" } }, { nav: { Referrer: "/x/:id" } }],
    ["numbers and flags", { count: 3, enabled: true }, { count: 3, enabled: true }],
  ])("%s", (_name, input, expected) => {
    expect(scrubProperties(input)).toEqual(expected);
  });

  it("ends at cycles, leaves other objects alone, scrubs person properties, passes an empty event", () => {
    const cyclic: Record<string, unknown> = { url: "/a/1" };
    cyclic.self = cyclic;
    const date = new Date(0);
    const out = scrubProperties({ cyclic, date }) as { cyclic: { url: string; self: unknown }; date: unknown };
    expect(out.cyclic.url).toBe("/a/:id");
    expect(out.cyclic.self).toBe(cyclic);
    expect(out.date).toBe(date);
    expect(scrubEvent({ event: "x", $set: { current_url: "/p/9" } })).toEqual({ event: "x", $set: { current_url: "/p/:id" } });
    expect(scrubEvent(null)).toBeNull();
  });
});

function Flag() {
  return <span data-testid="flag">{String(useFlag(FLAG))}</span>;
}

describe("flags", () => {
  it.each<[string, string | null, string]>([
    ["the default", "", "false"],
    ["a query turning it on", "?flag-message-templates-view=true", "true"],
    ["a value other than true or false", "?flag-message-templates-view=1", "false"],
  ])("resolves %s", (_name, search, shown) => {
    const view = render(
      <FeatureFlagsProvider search={search ?? undefined}>
        <Flag />
      </FeatureFlagsProvider>,
    );
    expect(view.getByTestId("flag").textContent).toBe(shown);
  });

  it("keeps a query override after the parameter is gone, until another turns it off", () => {
    render(<FeatureFlagsProvider search="?flag-message-templates-view=true"><Flag /></FeatureFlagsProvider>).unmount();
    const later = render(<FeatureFlagsProvider search=""><Flag /></FeatureFlagsProvider>);
    expect(later.getByTestId("flag").textContent).toBe("true");
    later.unmount();
    const off = render(<FeatureFlagsProvider search="?flag-message-templates-view=false"><Flag /></FeatureFlagsProvider>);
    expect(off.getByTestId("flag").textContent).toBe("false");
  });

  it("takes the analytics client's value when nothing is stored, and follows its updates", async () => {
    let remote: unknown = true;
    let announce: () => void = () => {};
    const client = {
      capture: vi.fn(),
      opt_in_capturing: vi.fn(),
      opt_out_capturing: vi.fn(),
      getFeatureFlag: () => remote,
      onFeatureFlags: (callback: () => void) => {
        announce = callback;
        return () => {};
      },
    };
    const view = render(<FeatureFlagsProvider client={client} search=""><Flag /></FeatureFlagsProvider>);
    expect(view.getByTestId("flag").textContent).toBe("true");
    remote = "variant";
    announce();
    await waitFor(() => expect(view.getByTestId("flag").textContent).toBe("false"));
  });

  it("refuses a reader outside its provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Flag />)).toThrow(
      "useFlag must be used inside <FeatureFlagsProvider>. Mount the provider near your app root.",
    );
  });
});

describe("analytics", () => {
  function fakeModule() {
    const client: AnalyticsClient = { capture: vi.fn(), opt_in_capturing: vi.fn(), opt_out_capturing: vi.fn() };
    const init = vi.fn((_key: string, _options: Record<string, unknown>) => client);
    return { client, init, load: vi.fn(async () => ({ init })) };
  }

  it("loads nothing and sends nothing without a key", async () => {
    const module = fakeModule();
    const wrapper = ({ children }: { children: ReactNode }) => (
      <AnalyticsProvider apiKey="" options={options} initialOptOut={false} load={module.load}>
        {children}
      </AnalyticsProvider>
    );
    const { result } = renderHook(() => useAnalytics(), { wrapper });
    result.current.capture("engagement_created", { engagementId: "e" });
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(module.load).not.toHaveBeenCalled();
    expect(result.current.client).toBeNull();
  });

  it("starts once with a key, scrubbed and recording nothing automatically, following the share choice", async () => {
    const module = fakeModule();
    const wrapper = ({ children, optedIn }: { children: ReactNode; optedIn?: boolean }) => (
      <AnalyticsProvider apiKey="phc_test" options={options} initialOptOut optedIn={optedIn} load={module.load}>
        {children}
      </AnalyticsProvider>
    );
    const { result, rerender } = renderHook(() => useAnalytics(), {
      wrapper: ({ children }) => wrapper({ children, optedIn: false }),
    });
    await waitFor(() => expect(result.current.client).toBe(module.client));
    expect(module.init).toHaveBeenCalledTimes(1);
    const [key, init] = module.init.mock.calls[0]!;
    expect(key).toBe("phc_test");
    expect(init).toMatchObject({
      api_host: "https://analytics.test",
      capture_pageview: true,
      capture_pageleave: true,
      autocapture: false,
      capture_exceptions: false,
      disable_session_recording: true,
      disable_external_dependency_loading: true,
      opt_out_capturing_by_default: true,
    });
    const beforeSend = init.before_send as (e: unknown) => unknown;
    expect(beforeSend({ event: "$pageview", properties: { $pathname: "/engagements/42" } })).toEqual({
      event: "$pageview",
      properties: { $pathname: "/engagements/:id" },
    });
    result.current.capture("share_improvement_logs_toggled", { enabled: true });
    expect(module.client.capture).toHaveBeenCalledWith("share_improvement_logs_toggled", { enabled: true });
    expect(module.client.opt_out_capturing).toHaveBeenCalled();
    rerender();
    expect(module.load).toHaveBeenCalledTimes(1);
  });

  it("stays idle when the client cannot load", async () => {
    const wrapper = ({ children }: { children: ReactNode }) => (
      <AnalyticsProvider apiKey="k" options={options} initialOptOut={false} load={() => Promise.reject(new Error("offline"))}>
        {children}
      </AnalyticsProvider>
    );
    const { result } = renderHook(() => useAnalytics(), { wrapper });
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(result.current.client).toBeNull();
    expect(() => result.current.capture("user_logged_out")).not.toThrow();
  });
});
