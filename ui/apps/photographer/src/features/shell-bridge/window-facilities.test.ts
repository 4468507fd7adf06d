import { afterEach, describe, expect, it, vi } from "vitest";

import { attachFocusBridge, FOCUS_EVENT, onDragDrop, openExternal, toAssetUrl } from "./window-facilities";
import type { ShellEvent, ShellIpc } from "./shell";

afterEach(() => {
  delete window.__LUMENFOLD_IPC__;
});

function shellWithFocus() {
  let deliver: ((e: ShellEvent<boolean>) => void) | undefined;
  window.__LUMENFOLD_IPC__ = {
    invoke: () => Promise.resolve(null),
    listen: <T>(event: string, handler: (e: ShellEvent<T>) => void) => {
      if (event === FOCUS_EVENT) deliver = handler as unknown as typeof deliver;
      return Promise.resolve(() => {});
    },
    convertFileSrc: (p) => `asset://localhost/${encodeURIComponent(p)}`,
  } satisfies ShellIpc;
  return (focused: boolean) => deliver?.({ event: FOCUS_EVENT, payload: focused });
}

describe("attachFocusBridge", () => {
  it("runs a regain at most once per interval and tells the cache every change", async () => {
    const focus = shellWithFocus();
    let now = 0;
    const onFocusRegained = vi.fn();
    const setFocused = vi.fn();
    await attachFocusBridge({ onFocusRegained, setFocused, now: () => now });
    focus(true); // already focused at attach: not a regain
    const regainAt = (ms: number) => {
      now = ms;
      focus(false);
      focus(true);
    };
    regainAt(1_000);
    regainAt(5_000); // 4 s later: dropped
    regainAt(12_000); // 11 s after the last run
    expect(onFocusRegained).toHaveBeenCalledTimes(2);
    expect(setFocused.mock.calls.map(([f]) => f)).toEqual([true, false, true, false, true, false, true]);
  });

  it("is a no-op outside the shell", async () => {
    const onFocusRegained = vi.fn();
    const detach = await attachFocusBridge({ onFocusRegained });
    detach();
    expect(onFocusRegained).not.toHaveBeenCalled();
  });
});

describe("asset URLs and the opener", () => {
  it("encodes the whole path into one asset URL", () => {
    shellWithFocus();
    expect(toAssetUrl("/home/p/a b/c#d.jpg")).toBe("asset://localhost/%2Fhome%2Fp%2Fa%20b%2Fc%23d.jpg");
  });

  it("fail with the platform's error outside the shell", async () => {
    expect(() => toAssetUrl("/a")).toThrow(Error);
    await expect(openExternal("https://example.com")).rejects.toBeInstanceOf(Error);
    const callback = vi.fn();
    await expect(onDragDrop(callback)).rejects.toBeInstanceOf(Error);
    expect(callback).not.toHaveBeenCalled();
  });
});
