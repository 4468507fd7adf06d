// The photographer application's texts: its namespaces and their files.
import { createI18n, type CreateI18nOptions } from "./create-i18n";

// The app-shell texts are part of the entry module and never load from here.
const files = import.meta.glob<Record<string, unknown>>(["./locales/*/*.json", "!./locales/*/app-shell.json"], {
  import: "default",
});
const sharedModules = import.meta.glob<Record<string, unknown>>("./shared/*.ts", { import: "default" });

export const PHOTOGRAPHER_NAMESPACES = ["common", "schools", "engagements"] as const;

/** One namespace of one language: the shared module, or that language's file. */
export async function loadNamespace(language: string, namespace: string): Promise<Record<string, unknown>> {
  if (namespace === "shared") {
    const load = sharedModules[`./shared/${language}.ts`] ?? sharedModules["./shared/en.ts"];
    if (load === undefined) throw new Error("Missing English shared i18n resources");
    return load();
  }
  const load = files[`./locales/${language}/${namespace}.json`];
  if (load === undefined) throw new Error(`No ${language} texts for the namespace ${namespace}`);
  return load();
}

export function createPhotographerI18n(options: Partial<CreateI18nOptions> = {}) {
  return createI18n("photographer", { namespaces: PHOTOGRAPHER_NAMESPACES, loader: loadNamespace, ...options });
}
