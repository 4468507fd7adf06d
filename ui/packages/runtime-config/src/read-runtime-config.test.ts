import { describe, expect, it } from "vitest";

import { DEFAULT_ANALYTICS_HOST, DEFAULT_PUBLIC_SITE_URL, DEFAULT_SUPPORT_EMAIL, deepLinkSchemeFor, readRuntimeConfig, RuntimeConfigError } from "./read-runtime-config";

const QA_COMPLETE = {
  APP_ENV: "qa",
  API_URL: "https://qa.example.test",
  PHOTOGRAPHER_USER_POOL_ID: "us-east-1_pool",
  PHOTOGRAPHER_USER_POOL_CLIENT_ID: "client",
  PHOTOGRAPHER_POOL_DOMAIN: "auth.example.test",
  PARENT_BASE_URL: "https://qa.example.test",
  GOOGLE_CALENDAR_CLIENT_ID: "google-id",
  GOOGLE_CALENDAR_CLIENT_SECRET: "google-secret",
};

function messageOf(values: Record<string, string | undefined>, production = true): string {
  try {
    readRuntimeConfig({ values, production }, "photographer");
    return "ok";
  } catch (error) {
    expect(error).toBeInstanceOf(RuntimeConfigError);
    expect((error as Error).name).toBe("RuntimeConfigError");
    return (error as Error).message;
  }
}

describe("readRuntimeConfig errors", () => {
  it.each([
    ["a bare host as API_URL", { API_URL: "api.example.test" }, "Invalid runtime config: API_URL: must be an absolute http(s) URL"],
    ["an ftp API_URL", { API_URL: "ftp://example.test" }, "Invalid runtime config: API_URL: must be an absolute http(s) URL"],
    ["an empty API_URL", { API_URL: "" }, "ok"],
    [
      "a pool domain with a scheme",
      { PHOTOGRAPHER_POOL_DOMAIN: "https://auth.example.test" },
      "Invalid runtime config: PHOTOGRAPHER_POOL_DOMAIN: must be a bare host without a scheme (strip the https://)",
    ],
    [
      "a placeholder pool id",
      { PHOTOGRAPHER_USER_POOL_ID: "None" },
      'Invalid runtime config: PHOTOGRAPHER_USER_POOL_ID: is an unresolved CLI placeholder ("None"/"null"/"undefined") — the stack output was not found',
    ],
    [
      "two bad settings at once",
      { API_URL: "nope", PARENT_BASE_URL: "also nope" },
      "Invalid runtime config: API_URL: must be an absolute http(s) URL; PARENT_BASE_URL: must be an absolute http(s) URL",
    ],
    [
      "a qa build missing two required settings",
      { ...QA_COMPLETE, PARENT_BASE_URL: undefined, GOOGLE_CALENDAR_CLIENT_SECRET: "   " },
      "Invalid runtime config for photographer (appEnv=qa): PARENT_BASE_URL: required for a qa photographer build; " +
        "GOOGLE_CALENDAR_CLIENT_SECRET: required for a qa photographer build",
    ],
    ["a complete qa build", QA_COMPLETE, "ok"],
    ["a relative public site", { PUBLIC_SITE_URL: "/dpa" }, "Invalid runtime config: PUBLIC_SITE_URL: must be an absolute http(s) URL"],
    ["a support address without an at sign", { SUPPORT_EMAIL: "support" }, "Invalid runtime config: SUPPORT_EMAIL: must be an e-mail address"],
    ["a local build with nothing set", {}, "ok"],
    ["a qa build that is not a production build", { APP_ENV: "qa" }, "ok"],
  ])("%s", (_name, values, expected) => {
    const production = _name !== "a qa build that is not a production build";
    expect(messageOf(values, production)).toBe(expected);
  });

  it("lists the allowed environments for an unknown APP_ENV", () => {
    const message = messageOf({ APP_ENV: "staging" });
    expect(message).toMatch(/^Invalid runtime config: APP_ENV: /);
    for (const name of ["local", "qa", "prod"]) expect(message).toContain(name);
  });
});

describe("readRuntimeConfig values", () => {
  it("treats white space as absent and takes the defaults", () => {
    const config = readRuntimeConfig({ values: { ANALYTICS_HOST: "   ", APP_ENV: " " }, production: true }, "photographer");
    expect(config.analytics.host).toBe(DEFAULT_ANALYTICS_HOST);
    expect(config.publicSiteUrl).toBe(DEFAULT_PUBLIC_SITE_URL);
    expect(config.supportEmail).toBe(DEFAULT_SUPPORT_EMAIL);
    expect(config.appEnv).toBe("local");
    expect(deepLinkSchemeFor(config.appEnv)).toBe("lumenfold");
  });

  it.each([
    ["true", true],
    ["TRUE", false],
    ["1", false],
  ])("ANALYTICS_DEBUG %s gives debug %s", (value, debug) => {
    expect(readRuntimeConfig({ values: { ANALYTICS_DEBUG: value }, production: true }, "photographer").analytics.debug).toBe(
      debug,
    );
  });

  it("prefers LOCAL_API_URL for the native side only", () => {
    const config = readRuntimeConfig(
      { values: { API_URL: "https://api.example.test", LOCAL_API_URL: "http://127.0.0.1:8787" }, production: true },
      "photographer",
    );
    expect(config.apiBaseUrlForWebview).toBe("https://api.example.test");
    expect(config.apiBaseUrlForNative).toBe("http://127.0.0.1:8787");
  });

  it.each([
    ["local", "lumenfold"],
    ["qa", "lumenfold-qa"],
    ["prod", "lumenfold"],
  ] as const)("the %s environment answers to %s", (env, scheme) => {
    expect(deepLinkSchemeFor(env)).toBe(scheme);
  });
});
