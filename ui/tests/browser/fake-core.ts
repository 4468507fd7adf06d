// A stand-in of the desktop shell's glue object for browser tests: put into
// the page before its scripts run, it answers commands and shell operations
// from a script, records every call, and delivers core events on demand.
import type { Page } from "@playwright/test";

/** The answer to one command: a result, or a rejection with the core's error value. */
export type PlainAnswer = { result: unknown; delayMs?: number } | { error: unknown; delayMs?: number };

/** Answers chosen by the value of one argument (a model id), with one for any other value. */
export type ByArgAnswer = { byArg: string; answers: Record<string, PlainAnswer>; otherwise: PlainAnswer };

export type ScriptedAnswer = PlainAnswer | ByArgAnswer;

export interface RecordedCall {
  command: string;
  args: unknown;
}

interface FakeCoreControl {
  calls: RecordedCall[];
  answers: Record<string, ScriptedAnswer>;
  emit(event: string, payload: unknown): number;
  listenerCount(event: string): number;
}

declare global {
  interface Window {
    __LF_FAKE_CORE__?: FakeCoreControl;
  }
}

/** Answers the page needs to start inside the shell. */
export const STARTUP_ANSWERS: Record<string, ScriptedAnswer> = {
  "shell:event|listen": { result: null },
  "shell:deep-link|get_current": { result: null },
  take_unclean_exit_report: { result: null },
};

/**
 * The settings screen's commands: the staging folder with no override, the
 * edit bridge's default folders, a plug-in not yet installed, pickers that
 * are cancelled and writes that succeed. A stored override is answered by
 * the next read (see the glue).
 */
export const SETTINGS_ANSWERS: Record<string, ScriptedAnswer> = {
  get_default_staging_root: { result: "/home/ines/.local/share/lumenfold/staging" },
  get_staging_root_override: { result: null },
  set_staging_root_override: { result: null },
  pick_configured_root: { result: null },
  get_default_edit_bridge_roots: {
    result: { outboxRoot: "/home/ines/.local/share/lumenfold/edit-bridge/outbox", inboxRoot: "/home/ines/.local/share/lumenfold/edit-bridge/inbox" },
  },
  get_lightroom_plugin_status: { result: { state: "missing", bundledVersion: "1.4.0", installedVersion: null } },
  install_lightroom_plugin: { result: { state: "current", bundledVersion: "1.4.0", installedVersion: "1.4.0" } },
  reveal_lightroom_plugin: { result: null },
  sync_edit_bridge_config: { result: null },
  save_url_to_disk: { result: { status: "saved", path: "/home/ines/Downloads/agreement.pdf" } },
};

// Serialised into the page by addInitScript: it may use nothing from this module.
function installGlue(answers: Record<string, ScriptedAnswer>): void {
  const calls: RecordedCall[] = [];
  const listeners = new Map<string, Set<(event: { event: string; payload: unknown }) => void>>();
  const copy = (value: unknown): unknown => (value === undefined ? undefined : JSON.parse(JSON.stringify(value)));

  const invoke = (command: string, args?: unknown): Promise<unknown> => {
    calls.push({ command, args: copy(args === undefined ? null : args) });
    const scripted = answers[command];
    let answer = scripted;
    if (scripted !== undefined && "byArg" in scripted) {
      const key = String((args as Record<string, unknown> | undefined)?.[scripted.byArg]);
      answer = scripted.answers[key] ?? scripted.otherwise;
    }
    if (answer === undefined || "byArg" in answer) {
      // An unscripted command is a fault of the test: the console guard fails it.
      console.error(`fake core: no answer scripted for ${command}`);
      return Promise.reject({ code: "internal", message: `no answer scripted for ${command}` });
    }
    return new Promise((resolve, reject) => {
      setTimeout(() => {
        if ("error" in answer) {
          reject(copy(answer.error));
          return;
        }
        // The core's settings file: a stored override is what the next read answers.
        if (command === "set_staging_root_override") {
          const path = (args as { path?: string | null } | undefined)?.path ?? null;
          answers.get_staging_root_override = { result: path };
        }
        resolve(copy(answer.result));
      }, answer.delayMs ?? 0);
    });
  };

  const listen = (event: string, handler: (event: { event: string; payload: unknown }) => void) =>
    invoke("shell:event|listen", { event }).then(() => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => {
        listeners.get(event)?.delete(handler);
      };
    });

  const emit = (event: string, payload: unknown): number => {
    const handlers = Array.from(listeners.get(event) ?? []);
    for (const handler of handlers) {
      try {
        handler({ event, payload: copy(payload) });
      } catch (error) {
        console.error(error);
      }
    }
    return handlers.length;
  };

  Object.defineProperty(window, "__LUMENFOLD_IPC__", {
    value: Object.freeze({
      invoke,
      listen,
      deliver: emit,
      convertFileSrc: (path: string) => "asset://localhost/" + encodeURIComponent(path),
    }),
    writable: false,
    configurable: false,
  });
  window.__LF_FAKE_CORE__ = {
    calls,
    answers,
    emit,
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

/** The test's handle on the fake core of one page. */
export class FakeCore {
  private constructor(private readonly page: Page) {}

  /** Installs the glue for every document the page loads from now on. */
  static async install(page: Page, answers: Record<string, ScriptedAnswer> = {}): Promise<FakeCore> {
    await page.addInitScript(installGlue, { ...STARTUP_ANSWERS, ...answers });
    return new FakeCore(page);
  }

  /** Scripts (or re-scripts) the answer to one command in the loaded page. */
  async answer(command: string, answer: ScriptedAnswer): Promise<void> {
    await this.page.evaluate(([c, a]) => {
      window.__LF_FAKE_CORE__!.answers[c] = a;
    }, [command, answer] as const);
  }

  /** The calls made so far, optionally of one command only. */
  async calls(command?: string): Promise<RecordedCall[]> {
    const all = await this.page.evaluate(() => window.__LF_FAKE_CORE__!.calls);
    return command === undefined ? all : all.filter((call) => call.command === command);
  }

  /** Waits until the page follows `event`, then delivers it; resolves with the listeners reached. */
  async emit(event: string, payload: unknown): Promise<number> {
    await this.page.waitForFunction((e) => (window.__LF_FAKE_CORE__?.listenerCount(e) ?? 0) > 0, event);
    return this.page.evaluate(([e, p]) => window.__LF_FAKE_CORE__!.emit(e, p), [event, payload] as const);
  }
}

const GIB = 1_073_741_824;

/**
 * The model commands and default editor folders for a computer with room for
 * the models and none installed; an install start stays pending, as the real
 * one does until its model is in place, so the test drives it with events.
 */
export function modelCoreAnswers(overrides: Record<string, ScriptedAnswer> = {}): Record<string, ScriptedAnswer> {
  return {
    check_model_install_disk_space: { result: { mount: "/", requiredBytes: Math.round(2.3 * GIB), availableBytes: 40 * GIB, ok: true } },
    is_model_installed: { result: false },
    start_model_install: { result: null, delayMs: 3_600_000 },
    get_default_edit_bridge_roots: {
      result: { outboxRoot: "/home/ines/.local/share/lumenfold/edit-bridge/outbox", inboxRoot: "/home/ines/.local/share/lumenfold/edit-bridge/inbox" },
    },
    ...overrides,
  };
}

export type ModelPhase =
  | { kind: "downloading"; bytes_downloaded: number; bytes_total: number }
  | { kind: "verifying" }
  | { kind: "ready" }
  | { kind: "failed"; reason: string };

/** Delivers one "model-download-progress" event as the core sends it. */
export function emitModelProgress(core: FakeCore, modelId: string, phase: ModelPhase): Promise<number> {
  return core.emit("model-download-progress", { modelId, localFilename: `${modelId}.onnx`, phase });
}
