import { ApiClientProvider } from "@lumenfold/api-client";
import { resetLogBusForTests, subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { createServiceStandin, type ServiceStandin } from "../../../../../tests/standins/service";
import { setUpdatePolicy } from "../../../../../tests/standins/update-status";
import type { ShellIpc } from "../shell-bridge/shell";
import { UPDATE_PROGRESS_EVENT } from "./shell-updater";
import { DEFAULT_POLL_INTERVAL_MS, useAppUpdate, type UseAppUpdateOptions } from "./use-app-update";

// The shell's glue, answering the updater from the test.
interface FakeShell {
  calls: string[];
  check: () => Promise<unknown>;
  install: (emit: (payload: unknown) => void) => Promise<unknown>;
  restart: () => Promise<unknown>;
}

let standin: ServiceStandin;
let shell: FakeShell;
let records: LogRecord[];

function installShell(): void {
  const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const emit = (payload: unknown) => listeners.get(UPDATE_PROGRESS_EVENT)?.forEach((h) => h({ event: UPDATE_PROGRESS_EVENT, payload }));
  const ipc: ShellIpc = {
    invoke: (command) => {
      shell.calls.push(command);
      if (command === "shell:updater|check") return shell.check();
      if (command === "shell:updater|download_and_install") return shell.install(emit);
      if (command === "shell:process|restart") return shell.restart();
      if (command === "log_event") return Promise.resolve(null);
      return Promise.reject(new Error(`unexpected ${command}`));
    },
    listen: async (event, handler) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      const set = listeners.get(event)!;
      const h = handler as (e: { event: string; payload: unknown }) => void;
      set.add(h);
      return () => set.delete(h);
    },
    convertFileSrc: (path) => path,
  };
  Object.defineProperty(window, "__LUMENFOLD_IPC__", { value: ipc, configurable: true, writable: true });
}

const candidate = (version = "0.14.0") => ({ version, currentVersion: "0.13.0", installLocationReadOnly: false });

function wrapper({ children }: { children: ReactNode }) {
  return (
    <ApiClientProvider baseUrl="http://service.test" getToken={async () => STANDIN_TOKEN}>
      {children}
    </ApiClientProvider>
  );
}

const render = (options: UseAppUpdateOptions = {}) => renderHook((props: UseAppUpdateOptions) => useAppUpdate(props), { wrapper, initialProps: options });
const checks = () => shell.calls.filter((c) => c === "shell:updater|check").length;
const messages = () => records.map((r) => r.message);

beforeEach(() => {
  standin = createServiceStandin();
  vi.stubGlobal("fetch", standin.fetch);
  shell = {
    calls: [],
    check: async () => candidate(),
    install: async () => null,
    restart: async () => null,
  };
  installShell();
  resetLogBusForTests();
  records = [];
  subscribeLogRecords((r) => records.push(r));
  for (const level of ["debug", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete (window as { __LUMENFOLD_IPC__?: unknown }).__LUMENFOLD_IPC__;
});

describe("checking", () => {
  it("offers a candidate the pinned version allows, and hides one it does not", async () => {
    setUpdatePolicy(standin, { pinnedVersion: "v0.14.0" });
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe("available"));
    expect(result.current.availableVersion).toBe("0.14.0");
    expect(result.current.currentVersion).toBe("0.13.0");

    shell.check = async () => candidate("0.15.0");
    await act(() => result.current.checkNow());
    expect(result.current.status).toBe("upToDate");
    expect(messages()).toContain("update suppressed: pinned version");
  });

  it.each<[string, () => void, string]>([
    ["the kill switch", () => setUpdatePolicy(standin, { paused: true }), "idle"],
    ["no update", () => (shell.check = async () => null), "upToDate"],
    ["an updater failure", () => (shell.check = async () => Promise.reject("error sending request")), "idle"],
    ["a failed policy", () => standin.fault("GET", "/api/photographer/update-status", { status: 503 }), "idle"],
  ])("with %s ends in %s", async (_name, arrange, status) => {
    arrange();
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe(status));
  });

  it("a policy that is not stable is noted and otherwise followed", async () => {
    setUpdatePolicy(standin, { channel: "beta" });
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe("available"));
    expect(messages()).toContain("update policy channel not honoured");
  });

  it("marks a read-only install location and logs the first finding of the page only", async () => {
    shell.check = async () => ({ ...candidate(), installLocationReadOnly: true });
    const { result } = render();
    await waitFor(() => expect(result.current.installLocationReadOnly).toBe(true));
    await act(() => result.current.checkNow());
    expect(messages().filter((m) => m === "update offered from a read-only install location")).toHaveLength(1);
  });

  it("runs at mount and every six hours, and not outside the shell", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { unmount } = render();
    await waitFor(() => expect(checks()).toBe(1));
    await act(() => vi.advanceTimersByTimeAsync(DEFAULT_POLL_INTERVAL_MS - 1000));
    expect(checks()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await waitFor(() => expect(checks()).toBe(2));
    window.dispatchEvent(new Event("online"));
    await waitFor(() => expect(checks()).toBe(3));
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(DEFAULT_POLL_INTERVAL_MS));
    expect(checks()).toBe(3);

    delete (window as { __LUMENFOLD_IPC__?: unknown }).__LUMENFOLD_IPC__;
    const outside = render();
    await act(() => vi.advanceTimersByTimeAsync(DEFAULT_POLL_INTERVAL_MS));
    expect(outside.result.current.status).toBe("idle");
    expect(checks()).toBe(3);
    expect(standin.requests).toHaveLength(2 + 1);
  });

  it("a policy that takes 11 seconds counts as unavailable: no offer, and an install stops", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe("available"));

    standin.fault("GET", "/api/photographer/update-status", { delayMs: 11_000 });
    let done = act(() => result.current.checkNow());
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    await done;
    expect(result.current.status).toBe("idle");
    expect(records.find((r) => r.message === "update policy unavailable; skipping update")?.context).toMatchObject({
      errorName: "Error",
      httpStatus: null,
    });

    standin.clearFaults();
    await act(() => result.current.checkNow());
    standin.fault("GET", "/api/photographer/update-status", { delayMs: 11_000 });
    done = act(() => result.current.downloadAndInstall());
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    await done;
    expect(result.current.status).toBe("error");
    expect(result.current.failureCause).toBe("policyUnavailable");
    expect(shell.calls).not.toContain("shell:updater|download_and_install");
  });
});

describe("installing", () => {
  it("follows the download, then restarts", async () => {
    let finish!: () => void;
    shell.install = (emit) =>
      new Promise((resolve) => {
        emit({ event: "Started", data: { contentLength: 4000 } });
        emit({ event: "Progress", data: { chunkLength: 1000 } });
        finish = () => {
          emit({ event: "Progress", data: { chunkLength: 3010 } });
          emit({ event: "Finished" });
          resolve(null);
        };
      });
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe("available"));
    act(() => void result.current.downloadAndInstall());
    await waitFor(() => expect(result.current.progress?.pct).toBe(25));
    expect(result.current.status).toBe("downloading");
    await act(async () => finish());
    await waitFor(() => expect(result.current.status).toBe("readyToRestart"));
    expect(result.current.progress).toEqual({ downloadedBytes: 4010, totalBytes: 4000, pct: 100 });
    expect(shell.calls.at(-1)).toBe("shell:process|restart");
  });

  it("an unknown total shows no share", async () => {
    let finish!: () => void;
    shell.install = (emit) =>
      new Promise((resolve) => {
        emit({ event: "Started", data: { contentLength: null } });
        emit({ event: "Progress", data: { chunkLength: 3_000_000 } });
        finish = () => resolve(null);
      });
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe("available"));
    act(() => void result.current.downloadAndInstall());
    await waitFor(() => expect(result.current.progress?.downloadedBytes).toBe(3_000_000));
    expect(result.current.progress?.pct).toBeUndefined();
    expect(result.current.progress?.totalBytes).toBeUndefined();
    await act(async () => finish());
  });

  it("a policy paused between the check and the click holds the update", async () => {
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe("available"));
    setUpdatePolicy(standin, { paused: true });
    await act(() => result.current.downloadAndInstall());
    expect(result.current.status).toBe("paused");
    expect(shell.calls).not.toContain("shell:updater|download_and_install");
    act(() => result.current.dismiss());
    expect(result.current.status).toBe("idle");
  });

  it("classifies a failure and writes it into the core's log", async () => {
    shell.install = async () => Promise.reject("Permission denied (os error 13) at /home/ana/lumenfold");
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe("available"));
    await act(() => result.current.downloadAndInstall());
    expect(result.current.status).toBe("error");
    expect(result.current.failureCause).toBe("permission");
    const failure = records.find((r) => r.message === "update download/install failed");
    expect(failure?.level).toBe("error");
    expect(failure?.context).toMatchObject({ errorCode: "update-permission", component: "updates", action: "install" });
    act(() => result.current.dismiss());
    expect(result.current.status).toBe("error");
  });

  it("a failed relaunch can be dismissed", async () => {
    shell.restart = async () => Promise.reject("failed to restart the app: No such file or directory (os error 2)");
    const { result } = render();
    await waitFor(() => expect(result.current.status).toBe("available"));
    await act(() => result.current.downloadAndInstall());
    expect(result.current.failureCause).toBe("relaunch");
    act(() => result.current.dismiss());
    expect(result.current.status).toBe("idle");
  });

  it("waits while a publish runs", async () => {
    const { result } = render({ canInterrupt: false });
    await waitFor(() => expect(result.current.status).toBe("available"));
    await act(() => result.current.downloadAndInstall());
    expect(result.current.status).toBe("available");
    expect(shell.calls).not.toContain("shell:updater|download_and_install");
  });
});
