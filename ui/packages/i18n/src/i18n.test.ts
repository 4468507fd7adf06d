import { resetLogBusForTests, subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { checkNamespace } from "./check-translations";
import appShellEn from "./locales/en/app-shell.json";
import appShellEs from "./locales/es/app-shell.json";
import appShellFr from "./locales/fr/app-shell.json";
import { chooseLanguage, detectLanguage, storedLanguageKey, useCurrentLanguage } from "./create-i18n";
import { createPhotographerI18n, loadNamespace } from "./photographer";

const LANGS = ["en", "es", "fr"] as const;

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return { getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), data };
}

/** An instance for tests: a key missing in every language fails the test. */
async function testI18n(language: string) {
  const missing: string[] = [];
  const { instance, ready } = createPhotographerI18n({
    storage: memoryStorage({ [storedLanguageKey("photographer")]: language }),
    onMissingKey: (ns, key) => missing.push(`${ns}:${key}`),
  });
  await ready;
  return { instance, missing };
}

afterEach(() => {
  vi.restoreAllMocks();
  resetLogBusForTests();
});

describe("namespaces", () => {
  it.each(["common", "schools", "engagements", "shared"])("%s keeps the same keys, plurals and values in every language", async (ns) => {
    const byLanguage = Object.fromEntries(await Promise.all(LANGS.map(async (l) => [l, await loadNamespace(l, ns)] as const)));
    expect(checkNamespace(ns, byLanguage)).toEqual([]);
  });

  it("app-shell keeps the same keys in every language", () => {
    expect(checkNamespace("app-shell", { en: appShellEn, es: appShellEs, fr: appShellFr })).toEqual([]);
  });

  it("names what a namespace breaks", () => {
    expect(
      checkNamespace("demo", {
        en: { a: "A", n_one: "{{count}} x", n_other: "{{count}} xs", v: "{{name}}" },
        es: { a: "A", n_one: "{{count}} x", v: "{{nombre}}", extra: "E" },
      }),
    ).toEqual([
      "demo: es lacks n_other",
      "demo: es has extra, en does not",
      "demo: es has n_one without n_other",
      "demo: es v inserts {nombre}, en {name}",
    ]);
  });

  it("refuses a namespace without a file and falls back to English shared texts", async () => {
    await expect(loadNamespace("fr", "docs")).rejects.toThrow("No fr texts for the namespace docs");
    expect(await loadNamespace("pt", "shared")).toEqual(await loadNamespace("en", "shared"));
  });
});

describe("language", () => {
  it.each([
    [["pt-BR", "fr-FR"], "fr"],
    [["pt"], "en"],
    [["es-MX"], "es"],
    [["fr-CA", "es"], "es"],
    [[], "en"],
  ])("chooses from %j: %s", (candidates, language) => {
    expect(chooseLanguage(candidates)).toBe(language);
  });

  it("keeps a stored choice over the system's and remembers a detected one", () => {
    const storage = memoryStorage({ "lumenfold-photographer-lang": "es" });
    expect(detectLanguage("photographer", storage, ["fr"])).toBe("es");
    const fresh = memoryStorage();
    expect(detectLanguage("photographer", fresh, ["pt", "fr-CA"])).toBe("fr");
    expect(fresh.data.get("lumenfold-photographer-lang")).toBe("fr");
  });

  it("detects when the stored language cannot be read", () => {
    const records: LogRecord[] = [];
    subscribeLogRecords((r) => records.push(r));
    vi.spyOn(console, "debug").mockImplementation(() => {});
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {},
    };
    expect(detectLanguage("photographer", broken, ["es"])).toBe("es");
    expect(records.map((r) => [r.tag, r.level, r.message])).toEqual([["i18n-storage", "debug", "Failed to read stored language"]]);
  });
});

describe("texts", () => {
  it.each(LANGS)("picks the singular and plural bridge texts in %s", async (language) => {
    const { instance, missing } = await testI18n(language);
    const one = instance.t("bridgeErrors.sourceUnmounted", { count: 1 });
    const three = instance.t("bridgeErrors.sourceUnmounted", { count: 3 });
    expect(one).toContain("1");
    expect(three).toContain("3");
    expect(one).not.toBe(three.replace("3", "1"));
    expect(instance.t("shared:errorReference.label", { id: "req-1" })).toContain("req-1");
    expect(instance.t("app-shell:errorBoundary.reload")).not.toBe("errorBoundary.reload");
    expect(missing).toEqual([]);
  });

  it("reports a key missing everywhere and shows the key", async () => {
    const { instance, missing } = await testI18n("fr");
    expect(instance.t("common.nowhere")).toBe("common.nowhere");
    expect(missing).toEqual(["common:common.nowhere"]);
  });

  it("remembers a changed language and follows it", async () => {
    const storage = memoryStorage({ "lumenfold-photographer-lang": "en" });
    const { instance, ready } = createPhotographerI18n({ storage, onMissingKey: () => {} });
    await ready;
    const { result } = renderHook(() => useCurrentLanguage(instance));
    expect(result.current).toBe("en");
    await act(() => instance.changeLanguage("es"));
    expect(result.current).toBe("es");
    expect(storage.data.get("lumenfold-photographer-lang")).toBe("es");
    expect(instance.t("common.cancel")).toBe("Cancelar");
  });
});
