import type { BuildSettings } from "@lumenfold/runtime-config";

declare const __LF_BUILD_SETTINGS__: Record<string, string | undefined>;

/** The settings the build fixed into this interface. */
export const buildSettings: BuildSettings = {
  values: __LF_BUILD_SETTINGS__,
  production: import.meta.env.PROD,
};
