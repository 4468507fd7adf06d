import { createPhotographerI18n, storedLanguageKey } from "@lumenfold/i18n";
import { renderHook } from "@testing-library/react";
import type { i18n } from "i18next";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { describe, expect, it } from "vitest";

import { CommandBridgeError, COMMAND_ERROR_CODES, type CommandErrorCode } from "./command-bridge";
import { useBridgeErrorMessage } from "./use-bridge-error-message";

async function messages(language: string) {
  const missing: string[] = [];
  const storage = { getItem: () => language, setItem: () => {} };
  expect(storedLanguageKey("photographer")).toBe("lumenfold-photographer-lang");
  const { instance, ready } = createPhotographerI18n({ storage, onMissingKey: (ns, key) => missing.push(`${ns}:${key}`) });
  await ready;
  const wrapper = ({ children }: { children: ReactNode }) => <I18nextProvider i18n={instance as i18n}>{children}</I18nextProvider>;
  const { result } = renderHook(() => useBridgeErrorMessage("lumenfold.test"), { wrapper });
  return { message: result.current, missing };
}

const error = (code: CommandErrorCode, paths?: string[]) => new CommandBridgeError({ code, message: "core text /Users/qz9", paths });

describe("useBridgeErrorMessage", () => {
  it.each(["en", "es", "fr"])("has a text for every code in %s, never the core's message", async (language) => {
    const { message, missing } = await messages(language);
    for (const code of COMMAND_ERROR_CODES) {
      const text = message(error(code));
      expect(text).not.toBe(code);
      expect(text).not.toContain("qz9");
    }
    expect(message(error("runtime_component_missing"))).toContain("lumenfold.test");
    expect(missing).toEqual([]);
  });

  it("counts the originals of a disconnected drive, or says none", async () => {
    const { message } = await messages("en");
    expect(message(error("source_unmounted", ["/a"]))).toBe(
      "The drive holding 1 original is disconnected. Reconnect it and try again.",
    );
    expect(message(error("trash_not_recoverable", ["/a", "/b", "/c"]))).toBe(
      "3 originals are on a drive without a recoverable Trash. Move them to an internal drive or delete them manually.",
    );
    expect(message(error("source_unmounted", []))).toBe("The source drive is disconnected. Reconnect it and try again.");
    expect(message(new Error("plain"))).toBe(
      "Something went wrong. Try again, and contact support if it keeps happening.",
    );
  });
});
