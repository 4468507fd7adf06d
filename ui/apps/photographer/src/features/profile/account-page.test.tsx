import { subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createServiceStandin } from "../../../../../tests/standins/service";
import { renderApp, signedInAuth } from "../../test-support/render-app";

// The whole route tree renders with its texts: slow on a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

const standin = createServiceStandin();

beforeEach(() => {
  standin.reset();
  window.scrollTo = () => {};
  localStorage.clear();
  vi.stubGlobal("fetch", standin.fetch);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("Log Out", () => {
  it("signs out once however often it is pressed, then replaces the page with sign-in", async () => {
    let finish: () => void = () => {};
    const signOut = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const { router } = await renderApp("/dashboard/profile", signedInAuth({ signOut }));
    const button = await screen.findByRole("button", { name: "Log Out" });
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(button).toHaveProperty("disabled", true));
    finish();
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  it("logs and tells the photographer when signing out fails", async () => {
    const records: LogRecord[] = [];
    const unsubscribe = subscribeLogRecords((record) => records.push(record));
    vi.spyOn(console, "error").mockImplementation(() => {});
    const signOut = vi.fn(async () => {
      throw new Error("revocation refused");
    });
    const { router } = await renderApp("/dashboard/profile", signedInAuth({ signOut }));
    fireEvent.click(await screen.findByRole("button", { name: "Log Out" }));
    expect(await screen.findByText("Couldn't sign out. Please try again.", undefined, { timeout: 5_000 })).toBeTruthy();
    expect(records.some((r) => r.level === "error" && r.tag === "app-shell" && r.message === "Sign-out failed")).toBe(true);
    expect(router.state.location.pathname).toBe("/dashboard/profile");
    expect(screen.getByRole("button", { name: "Log Out" })).toHaveProperty("disabled", false);
    unsubscribe();
  });
});
