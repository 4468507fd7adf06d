/// <reference types="node" />
import { defineConfig } from "@playwright/test";

import { loadFactor } from "./tests/support/load-factor";

// Debian's Chromium, driven headless; no browser is downloaded. One worker:
// the built interface knows one stand-in port. Runs spread over the cores as
// shards (`--shard=i/n`), each with its own build and stand-in port: CTest
// starts one entry per shard (tests/scheduling/).
export default defineConfig({
  testDir: "tests/browser",
  testMatch: "**/*.spec.ts",
  globalSetup: "./tests/browser/global-setup.ts",
  workers: 1,
  fullyParallel: false,
  timeout: 30_000 * loadFactor,
  expect: { timeout: 5_000 * loadFactor },
  reporter: "line",
  outputDir: process.env.LF_PLAYWRIGHT_OUT ?? "node_modules/.cache/playwright-results",
  use: {
    browserName: "chromium",
    headless: true,
    launchOptions: {
      executablePath: process.env.LF_CHROMIUM ?? "/usr/bin/chromium",
      args: ["--no-sandbox", "--disable-background-networking", "--disable-component-update"],
    },
    trace: "off",
  },
});
