/// <reference types="node" />
import { defineConfig } from "@playwright/test";

// Debian's Chromium, driven headless; no browser is downloaded. One worker:
// the built interface knows one stand-in port.
export default defineConfig({
  testDir: "tests/browser",
  testMatch: "**/*.spec.ts",
  globalSetup: "./tests/browser/global-setup.ts",
  workers: 1,
  fullyParallel: false,
  timeout: 30_000,
  expect: { timeout: 5_000 },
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
