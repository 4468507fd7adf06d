import { afterEach, describe, expect, it } from "vitest";

import { invokeCore } from "./core-commands";
import type { ShellIpc } from "./shell";

describe("invokeCore", () => {
  afterEach(() => {
    delete window.__LUMENFOLD_IPC__;
  });

  it("sends the table's commands with their arguments, and nothing for a command without any", async () => {
    const calls: unknown[] = [];
    window.__LUMENFOLD_IPC__ = {
      invoke: (command: string, args?: unknown) => {
        calls.push([command, args]);
        return Promise.resolve(command === "get_default_staging_root" ? "/data/staging" : null);
      },
      listen: () => Promise.resolve(() => {}),
      convertFileSrc: (p: string) => p,
    } satisfies ShellIpc;

    await invokeCore("list_session_photos", { engagementId: "e-1" });
    const root: string = await invokeCore("get_default_staging_root");
    expect(root).toBe("/data/staging");
    expect(calls).toEqual([
      ["list_session_photos", { engagementId: "e-1" }],
      ["get_default_staging_root", undefined],
    ]);

    // The type checker holds every call to the table; these never run.
    const refused = () => [
      // @ts-expect-error a command the core does not have
      invokeCore("list_photos", { engagementId: "e-1" }),
      // @ts-expect-error a missing argument
      invokeCore("scan_directory"),
      // @ts-expect-error an argument key the command does not read
      invokeCore("scan_directory", { folder: "/a" }),
      // @ts-expect-error arguments for a command that takes none
      invokeCore("take_unclean_exit_report", { engagementId: "e-1" }),
    ];
    expect(refused).toBeTypeOf("function");
  });
});
