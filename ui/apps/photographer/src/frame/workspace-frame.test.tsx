import { ApiError, createAppQueryClient } from "@lumenfold/api-client";
import { subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ENGAGEMENT_ID } from "../../../../tests/standins/fixtures";
import { createServiceStandin } from "../../../../tests/standins/service";
import { newProfileFixture } from "../../../../tests/standins/workspace-fixtures";
import { engagementKeys } from "../features/engagements/engagement-keys";
import { profileKeys } from "../features/profile/use-profile";
import { renderApp, signedInAuth } from "../test-support/render-app";
import { onboardingGate } from "./onboarding-gate";
import { readSidebarCollapsed, SIDEBAR_COLLAPSED_KEY } from "./sidebar-state";

// Each case renders the whole route tree with its texts: slow on a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

const standin = createServiceStandin();
const path = (router: { state: { location: { pathname: string; searchStr: string } } }) =>
  router.state.location.pathname + router.state.location.searchStr;

beforeEach(() => {
  standin.reset();
  // The router restores scroll positions; the test document has none.
  window.scrollTo = () => {};
  localStorage.clear();
  vi.stubGlobal("fetch", standin.fetch);
});
// Each case's tree is unmounted as it ends: a read or redirect still under
// way would otherwise go on after the test document is gone.
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("session guard", () => {
  it("shows the loading screen while the sign-in is restored", async () => {
    await renderApp("/dashboard/orders", signedInAuth({ isLoading: true, user: null }));
    expect(await screen.findByRole("img", { name: "Loading..." })).toBeTruthy();
  });

  it("sends a signed-out visit to sign-in with the path to come back to", async () => {
    const { router } = await renderApp("/dashboard/orders?tab=open", signedInAuth({ user: null, isAuthenticated: false }));
    await waitFor(() => expect(path(router)).toBe("/login?next=%2Fdashboard%2Forders%3Ftab%3Dopen"));
  });

  it("offers a retry and a fresh sign-in when restoring failed, and says when signing out fails", async () => {
    const records: LogRecord[] = [];
    const unsubscribe = subscribeLogRecords((record) => records.push(record));
    let finishRetry: (value: boolean) => void = () => {};
    const retrySessionRestore = vi.fn(() => new Promise<boolean>((resolve) => (finishRetry = resolve)));
    const signOut = vi.fn(async () => {
      throw new Error("offline");
    });
    await renderApp("/dashboard", signedInAuth({ user: null, sessionRestoreFailed: true, retrySessionRestore, signOut }));
    expect(await screen.findByRole("heading", { name: "We couldn't check your sign-in" })).toBeTruthy();
    const retry = screen.getByRole("button", { name: "Try again" });
    const again = screen.getByRole("button", { name: "Sign in again" });

    fireEvent.click(retry);
    expect(retrySessionRestore).toHaveBeenCalledOnce();
    await waitFor(() => expect((again as HTMLButtonElement).disabled).toBe(true));
    await act(async () => finishRetry(false));
    await waitFor(() => expect((again as HTMLButtonElement).disabled).toBe(false));

    fireEvent.click(again);
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "We couldn't sign you out. Please try again.");
    expect(records).toContainEqual(expect.objectContaining({ level: "error", tag: "app-shell", message: "Sign out after failed session restore failed" }));
    unsubscribe();
  });
});

describe("dashboard frame", () => {
  it.each<[string, { data: unknown; isPending: boolean }, string]>([
    ["a first read", { data: undefined, isPending: true }, "loading"],
    ["no profile at all", { data: undefined, isPending: false }, "onboarding"],
  ])("with %s goes to %s", (_name, read, expected) => {
    expect(onboardingGate(read as never)).toBe(expected);
  });

  it("opens on a completed profile and stays mounted when a background read fails", async () => {
    const queryClient = createAppQueryClient();
    // The failure itself matters here, not the retries before it.
    queryClient.setDefaultOptions({ ...queryClient.getDefaultOptions(), queries: { ...queryClient.getDefaultOptions().queries, retry: false } });
    const { router } = await renderApp("/dashboard/schools", signedInAuth(), queryClient);
    expect(await screen.findByRole("link", { name: "Schools" })).toBeTruthy();
    // The sidebar's entries; the page inside <main> has links of its own.
    expect(screen.getAllByRole("link").filter((link) => link.closest("main") === null)).toHaveLength(8);

    standin.fault("GET", "/api/photographer/profile", { status: 500, envelope: { code: "INTERNAL_ERROR", message: "down" } });
    await act(async () => {
      await queryClient.refetchQueries({ queryKey: profileKeys.detail }).catch(() => {});
    });
    await waitFor(() => expect(queryClient.getQueryState(profileKeys.detail)?.fetchStatus).toBe("idle"));
    expect(queryClient.getQueryState(profileKeys.detail)?.status).toBe("error");
    expect(path(router)).toBe("/dashboard/schools");
    expect(screen.getByRole("link", { name: "Schools" })).toBeTruthy();
  });

  it("sends a photographer who has not finished onboarding there", async () => {
    standin.state.profile = newProfileFixture();
    const { router } = await renderApp("/dashboard/orders", signedInAuth());
    await waitFor(() => expect(path(router)).toBe("/onboarding"));
  });

  it.each<[string | null, boolean]>([
    ["1", true],
    ["0", false],
    [null, false],
    ["yes", false],
  ])("reads the stored sidebar state %j as collapsed %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem(SIDEBAR_COLLAPSED_KEY, stored);
    expect(readSidebarCollapsed()).toBe(expected);
  });

  it("reads the sidebar as expanded when storage refuses access", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(readSidebarCollapsed()).toBe(false);
    vi.restoreAllMocks();
  });
});

describe("engagement frame", () => {
  it("reads the engagement again when a write anywhere finds nothing", async () => {
    const queryClient = createAppQueryClient();
    await renderApp(`/dashboard/scheduling/${ENGAGEMENT_ID}`, signedInAuth(), queryClient);
    await waitFor(() => expect(queryClient.getQueryData(engagementKeys.detail(ENGAGEMENT_ID))).toBeDefined());
    const detailReads = () => standin.requests.filter((r) => r.path === `/api/photographer/engagements/${ENGAGEMENT_ID}`).length;
    expect(detailReads()).toBe(1);

    standin.state.engagements[0] = { ...standin.state.engagements[0]!, ...{ deletedAt: "2026-09-20T10:00:00Z" } };
    await act(async () => {
      await queryClient
        .getMutationCache()
        .build(queryClient, {
          mutationFn: async () => {
            throw new ApiError("gone", 404, { code: "NOT_FOUND" });
          },
        })
        .execute(undefined)
        .catch(() => {});
    });
    await waitFor(() => expect(detailReads()).toBe(2));
    expect(await screen.findByText(/This engagement was removed/)).toBeTruthy();
  });
});
