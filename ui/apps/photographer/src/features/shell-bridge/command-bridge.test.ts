import { afterEach, describe, expect, it } from "vitest";

import { bridgeErrorCode, CommandBridgeError, invokeCommand, toBridgeError } from "./command-bridge";
import type { ShellIpc } from "./shell";

function fields(error: Error) {
  const e = error as CommandBridgeError;
  return { name: e.name, code: e.code, message: e.message, paths: e.paths, requiredBytes: e.requiredBytes, availableBytes: e.availableBytes };
}

const circular: Record<string, unknown> = {};
circular.self = circular;

describe("toBridgeError", () => {
  it.each([
    ["a plain text (an unknown command)", "Command nope not found", { code: "internal", message: "Command nope not found" }],
    ["a number", 42, { code: "internal", message: "42" }],
    ["null", null, { code: "internal", message: "null" }],
    [
      "a known code with mixed paths and bytes as text",
      { code: "file_system", message: "boom", paths: [1, "/a"], requiredBytes: "10" },
      { code: "file_system", message: "boom", paths: ["/a"] },
    ],
    [
      "disk space with both byte counts",
      { code: "insufficient_disk_space", message: "full", requiredBytes: 10, availableBytes: 2 },
      { code: "insufficient_disk_space", message: "full", requiredBytes: 10, availableBytes: 2 },
    ],
    ["paths that are not an array", { code: "source_unmounted", message: "gone", paths: "/a" }, { code: "source_unmounted", message: "gone" }],
    [
      "a code a newer core added",
      { code: "brand_new", message: "x" },
      { code: "internal", message: '{"code":"brand_new","message":"x"}' },
    ],
    ["a known code without a message", { code: "cancelled" }, { code: "internal", message: '{"code":"cancelled"}' }],
    ["an object that cannot be written as JSON", circular, { code: "internal", message: "unserializable rejection payload" }],
  ])("%s", (_name, rejection, expected) => {
    const error = toBridgeError(rejection);
    expect(error).toBeInstanceOf(CommandBridgeError);
    expect(fields(error)).toEqual({
      name: "CommandBridgeError",
      paths: undefined,
      requiredBytes: undefined,
      availableBytes: undefined,
      ...expected,
    });
  });

  it("passes a platform error on unchanged", () => {
    const error = new TypeError("no shell");
    expect(toBridgeError(error)).toBe(error);
    expect(bridgeErrorCode(error)).toBeNull();
  });
});

describe("invokeCommand", () => {
  afterEach(() => {
    delete window.__LUMENFOLD_IPC__;
  });

  it("passes the arguments unchanged and rejects with the core's code", async () => {
    const calls: unknown[] = [];
    window.__LUMENFOLD_IPC__ = {
      invoke: (command: string, args?: unknown) => {
        calls.push([command, args]);
        return Promise.reject({ code: "engagement_not_found", message: "no photos" });
      },
      listen: () => Promise.resolve(() => {}),
      convertFileSrc: (p: string) => p,
    } satisfies ShellIpc;
    const error = await invokeCommand("list_photos", { engagementId: "e-1" }).catch((e: unknown) => e);
    expect(calls).toEqual([["list_photos", { engagementId: "e-1" }]]);
    expect(bridgeErrorCode(error)).toBe("engagement_not_found");
  });

  it("fails with the platform's error outside the shell", async () => {
    const error = await invokeCommand("take_unclean_exit_report").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect(error).not.toBeInstanceOf(CommandBridgeError);
  });
});
