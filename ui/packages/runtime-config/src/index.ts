export {
  readRuntimeConfig,
  RuntimeConfigError,
  deepLinkSchemeFor,
  DEFAULT_ANALYTICS_HOST,
  DEFAULT_PUBLIC_SITE_URL,
  DEFAULT_SUPPORT_EMAIL,
  type AppEnv,
  type BuildSettings,
  type RuntimeConfig,
} from "./read-runtime-config";
export { RuntimeConfigProvider, useRuntimeConfig } from "./runtime-config-context";
