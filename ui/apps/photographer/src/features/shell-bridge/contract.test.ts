// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { z } from "zod";

import { APP_EVENTS } from "./app-events";
import { COMMAND_ERROR_CODES } from "./command-bridge";
import { CORE_COMMAND_ARG_KEYS } from "./core-commands";

// What `lf_invoke --describe` prints: the core's commands sorted by name with
// their argument keys in declared order, its error codes and its events.
const contractSchema = z.object({
  commands: z.array(z.object({ name: z.string(), args: z.array(z.string()) })),
  errors: z.array(z.string()),
  events: z.array(z.string()),
});
type Contract = z.infer<typeof contractSchema>;

const INTERFACE: Contract = {
  commands: Object.entries(CORE_COMMAND_ARG_KEYS).map(([name, args]) => ({ name, args: [...args] })),
  errors: [...COMMAND_ERROR_CODES],
  events: Object.values(APP_EVENTS),
};

function unmatched(kind: string, core: readonly string[], ui: readonly string[]): string[] {
  const inCore = new Set(core);
  const inUi = new Set(ui);
  return [
    ...core.filter((name) => !inUi.has(name)).map((name) => `${kind} "${name}" is in the core but not in the interface`),
    ...ui.filter((name) => !inCore.has(name)).map((name) => `${kind} "${name}" is in the interface but not in the core`),
  ];
}

/** One message for each thing the two sides disagree on; empty when they agree. */
function contractMismatches(core: Contract, ui: Contract): string[] {
  const coreArgs = new Map(core.commands.map((command) => [command.name, command.args]));
  const messages = unmatched("command", [...coreArgs.keys()], ui.commands.map((command) => command.name));
  for (const { name, args } of ui.commands) {
    const theirs = coreArgs.get(name);
    if (theirs !== undefined && JSON.stringify(theirs) !== JSON.stringify(args)) {
      messages.push(
        `command "${name}" reads ${JSON.stringify(theirs)} in the core but ${JSON.stringify(args)} in the interface`,
      );
    }
  }
  messages.push(...unmatched("error code", core.errors, ui.errors));
  messages.push(...unmatched("event", core.events, ui.events));
  return messages;
}

describe("contractMismatches", () => {
  const sample: Contract = {
    commands: [
      { name: "cancel_upload", args: ["engagementId"] },
      { name: "finalize", args: ["engagementId", "profileName"] },
    ],
    errors: ["cancelled", "internal"],
    events: ["cull-progress", "ingest-progress"],
  };

  it.each<[string, Partial<Contract>, string[]]>([
    ["the same contract", {}, []],
    [
      "a renamed command",
      { commands: [{ name: "cancel_uploads", args: ["engagementId"] }, sample.commands[1]] },
      [
        'command "cancel_uploads" is in the core but not in the interface',
        'command "cancel_upload" is in the interface but not in the core',
      ],
    ],
    [
      "an extra argument key",
      { commands: [{ name: "cancel_upload", args: ["engagementId", "force"] }, sample.commands[1]] },
      ['command "cancel_upload" reads ["engagementId","force"] in the core but ["engagementId"] in the interface'],
    ],
    [
      "arguments in another order",
      { commands: [sample.commands[0], { name: "finalize", args: ["profileName", "engagementId"] }] },
      [
        'command "finalize" reads ["profileName","engagementId"] in the core but ["engagementId","profileName"] in the interface',
      ],
    ],
    ["a missing event", { events: ["cull-progress"] }, ['event "ingest-progress" is in the interface but not in the core']],
    ["a new error code", { errors: ["cancelled", "internal", "quota"] }, ['error code "quota" is in the core but not in the interface']],
  ])("core with %s", (_name, change, expected) => {
    expect(contractMismatches({ ...sample, ...change }, sample)).toEqual(expected);
  });
});

// Set by the core's test run to the harness it built.
const lfInvoke: string | undefined = import.meta.env.LF_INVOKE_PATH;

describe.skipIf(lfInvoke === undefined || lfInvoke === "")("the core's contract", () => {
  it("has the interface's commands with their argument keys, its error codes and its events", async () => {
    // The interface's types know nothing of Node (it runs in a web view);
    // this one call into Node is typed here.
    const { execFileSync } = await vi.importActual<{
      execFileSync(file: string, args: string[], options: { encoding: "utf8" }): string;
    }>("node:child_process");
    const core = contractSchema.parse(JSON.parse(execFileSync(lfInvoke!, ["--describe"], { encoding: "utf8" })));
    expect(contractMismatches(core, INTERFACE)).toEqual([]);
    // Starting the sanitizer build of the harness on a busy machine can take
    // longer than the default five seconds.
  }, 60_000);
});
