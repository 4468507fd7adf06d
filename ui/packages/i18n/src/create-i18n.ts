// The interface's internationalisation: three languages, namespaces loaded
// on demand, the language detected once and remembered on the machine.
import { createLogger } from "@lumenfold/workspace-core";
import i18next, { type BackendModule, type i18n, type ReadCallback, type ResourceKey } from "i18next";
import { useSyncExternalStore } from "react";
import { initReactI18next } from "react-i18next";

import appShellEn from "./locales/en/app-shell.json";
import appShellEs from "./locales/es/app-shell.json";
import appShellFr from "./locales/fr/app-shell.json";

export const LANGUAGES = ["en", "es", "fr"] as const;
export type Language = (typeof LANGUAGES)[number];
export const FALLBACK_LANGUAGE: Language = "en";

/** Texts of one namespace in one language. */
export type NamespaceLoader = (language: string, namespace: string) => Promise<ResourceKey>;

export interface CreateI18nOptions {
  languages?: readonly string[];
  /** The application's own namespaces; "shared" is added. */
  namespaces: readonly string[];
  loader: NamespaceLoader;
  /** Called for a key missing in every language; logs an error by default. */
  onMissingKey?: (namespace: string, key: string) => void;
  storage?: Pick<Storage, "getItem" | "setItem"> | null;
  preferredLanguages?: readonly string[];
}

const storageLog = createLogger("i18n-storage");
const i18nLog = createLogger("i18n");

export const storedLanguageKey = (appName: string) => `lumenfold-${appName}-lang`;

/**
 * The language to start in: the first candidate (the stored one, then the
 * system's preferred ones) that is a supported code exactly, else the first
 * whose language part is supported, else English.
 */
export function chooseLanguage(candidates: readonly string[], languages: readonly string[] = LANGUAGES): string {
  const exact = candidates.find((code) => languages.includes(code));
  if (exact !== undefined) return exact;
  for (const code of candidates) {
    const part = code.split(/[-_]/)[0]!.toLowerCase();
    if (languages.includes(part)) return part;
  }
  return FALLBACK_LANGUAGE;
}

export function detectLanguage(
  appName: string,
  storage: Pick<Storage, "getItem" | "setItem"> | null,
  preferred: readonly string[],
  languages: readonly string[] = LANGUAGES,
): string {
  const key = storedLanguageKey(appName);
  let stored: string | null = null;
  try {
    stored = storage?.getItem(key) ?? null;
  } catch (error) {
    storageLog.debug("Failed to read stored language", { error });
  }
  if (stored !== null && languages.includes(stored)) return stored;
  const chosen = chooseLanguage(stored !== null ? [stored, ...preferred] : preferred, languages);
  try {
    storage?.setItem(key, chosen);
  } catch {
    // An unwritable storage only means detecting again next time.
  }
  return chosen;
}

function loaderBackend(loader: NamespaceLoader): BackendModule {
  return {
    type: "backend",
    init() {},
    read(language: string, namespace: string, callback: ReadCallback) {
      loader(language, namespace).then(
        (data) => callback(null, data),
        (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), false),
      );
    },
  };
}

function defaultStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The configured instance; `ready` settles once the start namespaces of the language and of English are in. */
export function createI18n(appName: string, options: CreateI18nOptions): { instance: i18n; ready: Promise<unknown> } {
  const languages = options.languages ?? LANGUAGES;
  const storage = options.storage === undefined ? defaultStorage() : options.storage;
  const preferred = options.preferredLanguages ?? (typeof navigator === "undefined" ? [] : navigator.languages ?? []);
  const lng = detectLanguage(appName, storage, preferred, languages);
  const onMissingKey =
    options.onMissingKey ??
    ((namespace: string, key: string) => i18nLog.error("Missing translation key", { component: namespace, action: key }));

  const instance = i18next.createInstance();
  instance.use(loaderBackend(options.loader)).use(initReactI18next);
  instance.on("languageChanged", (language) => {
    try {
      storage?.setItem(storedLanguageKey(appName), language);
    } catch {
      // Remembering the choice is best effort.
    }
  });
  const ready = instance.init({
    lng,
    fallbackLng: FALLBACK_LANGUAGE,
    supportedLngs: [...languages],
    ns: [...options.namespaces, "shared"],
    defaultNS: options.namespaces[0] ?? "common",
    // The app-shell texts are part of the entry module; everything else loads.
    partialBundledLanguages: true,
    resources: { en: { "app-shell": appShellEn }, es: { "app-shell": appShellEs }, fr: { "app-shell": appShellFr } },
    // React escapes what it renders; inserted values stay as they are.
    interpolation: { escapeValue: false },
    saveMissing: true,
    missingKeyHandler: (_languages, namespace, key) => onMissingKey(namespace, key),
    react: { useSuspense: false },
  });
  return { instance, ready };
}

/** The instance's language ("en" when none), following every change. */
export function useCurrentLanguage(instance: i18n): string {
  return useSyncExternalStore(
    (notify) => {
      instance.on("languageChanged", notify);
      return () => instance.off("languageChanged", notify);
    },
    () => instance.resolvedLanguage ?? instance.language ?? FALLBACK_LANGUAGE,
  );
}
