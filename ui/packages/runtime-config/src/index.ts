export {
  readRuntimeConfig,
  RuntimeConfigError,
  deepLinkSchemeFor,
  DEFAULT_ANALYTICS_HOST,
  type AppEnv,
  type BuildSettings,
  type RuntimeConfig,
} from "./read-runtime-config";
export { RuntimeConfigProvider, useRuntimeConfig } from "./runtime-config-context";
