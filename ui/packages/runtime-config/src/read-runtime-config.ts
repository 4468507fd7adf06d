import { z } from "zod";

// The interface is built once per environment; these are the build settings
// it reads, validated once when the entry module loads.
export type AppEnv = "local" | "qa" | "prod";

export interface RuntimeConfig {
  readonly apiBaseUrlForWebview: string;
  readonly apiBaseUrlForNative: string;
  readonly auth: {
    readonly photographerPoolId: string;
    readonly photographerPoolClientId: string;
    readonly photographerPoolDomain: string;
  };
  readonly parentBaseUrl: string;
  readonly analytics: { readonly apiKey: string; readonly host: string; readonly debug: boolean };
  readonly galleriesS3BaseUrl: string;
  readonly stripePublishableKey: string;
  readonly appEnv: AppEnv;
  readonly googleCalendarClientId: string;
  readonly googleCalendarClientSecret: string;
  /** The service's public web site (its page on data processing agreements lives there). */
  readonly publicSiteUrl: string;
  /** The service's support mailbox. */
  readonly supportEmail: string;
}

/** The build settings by name, and whether this is a build that is shipped. */
export interface BuildSettings {
  readonly values: Readonly<Record<string, string | undefined>>;
  readonly production: boolean;
}

export const DEFAULT_ANALYTICS_HOST = "https://us.i.posthog.com";
export const DEFAULT_PUBLIC_SITE_URL = "https://lumenfold.com";
export const DEFAULT_SUPPORT_EMAIL = "support@lumenfold.com";

export class RuntimeConfigError extends Error {
  readonly issues: readonly string[];

  constructor(issues: readonly string[], suffix = "") {
    super(`Invalid runtime config${suffix}: ${issues.join("; ")}`);
    this.name = "RuntimeConfigError";
    this.issues = issues;
  }
}

const URL_MESSAGE = "must be an absolute http(s) URL";
const PLACEHOLDER_MESSAGE =
  'is an unresolved CLI placeholder ("None"/"null"/"undefined") — the stack output was not found';
const EMAIL_MESSAGE = "must be an e-mail address";
const BARE_HOST_MESSAGE = "must be a bare host without a scheme (strip the https://)";
const PLACEHOLDERS = new Set(["None", "null", "undefined"]);

function isHttpUrl(value: string): boolean {
  try {
    const url = new URL(value);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

const optionalUrl = z.string().refine((v) => v === "" || isHttpUrl(v), URL_MESSAGE);
const requiredUrl = z.string().refine(isHttpUrl, URL_MESSAGE);
const identity = z.string().refine((v) => !PLACEHOLDERS.has(v), PLACEHOLDER_MESSAGE);
const poolDomain = z
  .string()
  .refine((v) => !v.includes("://"), BARE_HOST_MESSAGE)
  .refine((v) => !PLACEHOLDERS.has(v), PLACEHOLDER_MESSAGE);

const settingsSchema = z.object({
  API_URL: optionalUrl,
  LOCAL_API_URL: optionalUrl,
  PHOTOGRAPHER_USER_POOL_ID: identity,
  PHOTOGRAPHER_USER_POOL_CLIENT_ID: identity,
  PHOTOGRAPHER_POOL_DOMAIN: poolDomain,
  PARENT_BASE_URL: optionalUrl,
  ANALYTICS_KEY: z.string(),
  ANALYTICS_HOST: requiredUrl,
  ANALYTICS_DEBUG: z.string(),
  GALLERIES_STORAGE_BASE_URL: z.string(),
  PAYMENTS_PUBLISHABLE_KEY: z.string(),
  APP_ENV: z.enum(["local", "qa", "prod"]).optional(),
  GOOGLE_CALENDAR_CLIENT_ID: z.string(),
  GOOGLE_CALENDAR_CLIENT_SECRET: z.string(),
  PUBLIC_SITE_URL: requiredUrl,
  SUPPORT_EMAIL: z.string().refine((v) => /^[^\s@]+@[^\s@]+$/.test(v), EMAIL_MESSAGE),
});

type SettingName = keyof z.infer<typeof settingsSchema>;

const DEFAULTS: Partial<Record<SettingName, string>> = {
  ANALYTICS_HOST: DEFAULT_ANALYTICS_HOST,
  PUBLIC_SITE_URL: DEFAULT_PUBLIC_SITE_URL,
  SUPPORT_EMAIL: DEFAULT_SUPPORT_EMAIL,
};

const REQUIRED: Record<string, readonly SettingName[]> = {
  photographer: [
    "API_URL",
    "PHOTOGRAPHER_USER_POOL_ID",
    "PHOTOGRAPHER_USER_POOL_CLIENT_ID",
    "PHOTOGRAPHER_POOL_DOMAIN",
    "PARENT_BASE_URL",
    "GOOGLE_CALENDAR_CLIENT_ID",
    "GOOGLE_CALENDAR_CLIENT_SECRET",
  ],
};

// White space alone counts as absent; any other value is taken as it is.
function present(value: string | undefined): string | undefined {
  return value === undefined || value.trim() === "" ? undefined : value;
}

/** Validates the build settings; throws `RuntimeConfigError` listing every problem. */
export function readRuntimeConfig(settings: BuildSettings, appName: string): RuntimeConfig {
  const raw: Record<string, string | undefined> = {};
  for (const name of Object.keys(settingsSchema.shape) as SettingName[]) {
    const value = present(settings.values[name]);
    raw[name] = name === "APP_ENV" ? value : (value ?? DEFAULTS[name] ?? "");
  }

  const parsed = settingsSchema.safeParse(raw);
  if (!parsed.success) {
    const issues = parsed.error.issues.map((issue) => `${String(issue.path[0])}: ${issue.message}`);
    throw new RuntimeConfigError(issues);
  }
  const s = parsed.data;
  const appEnv: AppEnv = s.APP_ENV ?? "local";

  if (settings.production && appEnv !== "local") {
    const missing = (REQUIRED[appName] ?? []).filter((name) => s[name] === "" || s[name] === undefined);
    if (missing.length > 0) {
      throw new RuntimeConfigError(
        missing.map((name) => `${name}: required for a ${appEnv} ${appName} build`),
        ` for ${appName} (appEnv=${appEnv})`,
      );
    }
  }

  return Object.freeze({
    apiBaseUrlForWebview: s.API_URL,
    apiBaseUrlForNative: s.LOCAL_API_URL !== "" ? s.LOCAL_API_URL : s.API_URL,
    auth: Object.freeze({
      photographerPoolId: s.PHOTOGRAPHER_USER_POOL_ID,
      photographerPoolClientId: s.PHOTOGRAPHER_USER_POOL_CLIENT_ID,
      photographerPoolDomain: s.PHOTOGRAPHER_POOL_DOMAIN,
    }),
    parentBaseUrl: s.PARENT_BASE_URL,
    analytics: Object.freeze({ apiKey: s.ANALYTICS_KEY, host: s.ANALYTICS_HOST, debug: s.ANALYTICS_DEBUG === "true" }),
    galleriesS3BaseUrl: s.GALLERIES_STORAGE_BASE_URL,
    stripePublishableKey: s.PAYMENTS_PUBLISHABLE_KEY,
    appEnv,
    googleCalendarClientId: s.GOOGLE_CALENDAR_CLIENT_ID,
    googleCalendarClientSecret: s.GOOGLE_CALENDAR_CLIENT_SECRET,
    publicSiteUrl: s.PUBLIC_SITE_URL,
    supportEmail: s.SUPPORT_EMAIL,
  });
}

/** The deep-link scheme the application answers to in `env`. */
export function deepLinkSchemeFor(env: AppEnv): string {
  return env === "qa" ? "lumenfold-qa" : "lumenfold";
}
