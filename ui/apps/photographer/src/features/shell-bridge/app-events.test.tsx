import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { APP_EVENTS, shellEvent, subscribeAppEvent, subscribeInShell } from "./app-events";
import type { ShellIpc } from "./shell";
import { useAppEvent } from "./use-app-event";

// A shell whose listeners attach only when the test says so.
function fakeShell() {
  const handlers = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const pending: Array<() => void> = [];
  const ipc: ShellIpc = {
    invoke: () => Promise.resolve(null),
    listen: (event, handler) =>
      new Promise((resolve) => {
        pending.push(() => {
          const set = handlers.get(event) ?? new Set();
          handlers.set(event, set);
          const h = handler as (e: { event: string; payload: unknown }) => void;
          set.add(h);
          resolve(() => set.delete(h));
        });
      }),
    convertFileSrc: (p) => p,
  };
  window.__LUMENFOLD_IPC__ = ipc;
  return {
    attachAll: async () => {
      for (const attach of pending.splice(0)) attach();
      await Promise.resolve();
      await Promise.resolve();
    },
    emit: (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h({ event, payload })),
    count: (event: string) => handlers.get(event)?.size ?? 0,
  };
}

afterEach(() => {
  delete window.__LUMENFOLD_IPC__;
});

describe("APP_EVENTS", () => {
  it("names the ten core events", () => {
    expect(Object.values(APP_EVENTS).sort()).toEqual(
      [
        "bridge-inbox-event",
        "bridge-send-progress",
        "bridge-status-event",
        "bucket-progress",
        "cull-cancelled",
        "cull-finished",
        "cull-progress",
        "gallery-publish-progress",
        "ingest-progress",
        "model-download-progress",
      ].sort(),
    );
  });
});

describe("subscribeAppEvent", () => {
  it("hands payloads to the handler until stopped, and detaches once", async () => {
    const shell = fakeShell();
    const seen: unknown[] = [];
    const stop = subscribeAppEvent(shellEvent<number>(APP_EVENTS.cullProgress), (p) => seen.push(p));
    await shell.attachAll();
    shell.emit("cull-progress", 1);
    stop();
    stop();
    shell.emit("cull-progress", 2);
    expect(seen).toEqual([1]);
    expect(shell.count("cull-progress")).toBe(0);
  });

  it("leaves no listener when the component unmounts before the listener attaches", async () => {
    const shell = fakeShell();
    const handler = vi.fn();
    function Screen() {
      useAppEvent(shellEvent(APP_EVENTS.ingestProgress), handler);
      return null;
    }
    const view = render(<Screen />);
    view.unmount();
    await act(shell.attachAll);
    shell.emit("ingest-progress", { done: 1 });
    expect(handler).not.toHaveBeenCalled();
    expect(shell.count("ingest-progress")).toBe(0);
  });

  it("uses the newest handler without subscribing again", async () => {
    const shell = fakeShell();
    const first = vi.fn();
    const second = vi.fn();
    const subscribe = shellEvent(APP_EVENTS.bucketProgress);
    function Screen({ onEvent }: { onEvent: (p: unknown) => void }) {
      useAppEvent(subscribe, onEvent);
      return null;
    }
    const view = render(<Screen onEvent={first} />);
    await act(shell.attachAll);
    view.rerender(<Screen onEvent={second} />);
    await act(shell.attachAll);
    shell.emit("bucket-progress", 7);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith(7);
    expect(shell.count("bucket-progress")).toBe(1);
    view.unmount();
  });

  it("logs a failed attachment and keeps running", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const failure = new Error("no events");
    subscribeAppEvent(() => Promise.reject(failure), vi.fn());
    await Promise.resolve();
    await Promise.resolve();
    expect(warn).toHaveBeenCalledWith("[shell-event] Shell event subscription failed", {
      error: "no events",
      errorName: "Error",
    });
    warn.mockRestore();
  });

  it("is a no-op outside the shell", async () => {
    const subscribe = vi.fn();
    const detach = await subscribeInShell(subscribe);
    expect(subscribe).not.toHaveBeenCalled();
    expect(detach()).toBeUndefined();
  });
});
