import react from "@vitejs/plugin-react";
import { resolve } from "node:path";
import { defineConfig } from "vitest/config";

import { pageShell } from "./scripts/page-shell";
import { loadFactor } from "./tests/support/load-factor";

// The build settings the interface reads (everything else in the
// environment stays out of the bundle).
const SETTING_NAMES = [
  "API_URL",
  "LOCAL_API_URL",
  "PHOTOGRAPHER_USER_POOL_ID",
  "PHOTOGRAPHER_USER_POOL_CLIENT_ID",
  "PHOTOGRAPHER_POOL_DOMAIN",
  "PARENT_BASE_URL",
  "ANALYTICS_KEY",
  "ANALYTICS_HOST",
  "ANALYTICS_DEBUG",
  "GALLERIES_STORAGE_BASE_URL",
  "PAYMENTS_PUBLISHABLE_KEY",
  "APP_ENV",
  "GOOGLE_CALENDAR_CLIENT_ID",
  "GOOGLE_CALENDAR_CLIENT_SECRET",
  "PUBLIC_SITE_URL",
  "SUPPORT_EMAIL",
] as const;

function buildSettings(): Record<string, string> {
  const settings: Record<string, string> = {};
  for (const name of SETTING_NAMES) {
    const value = process.env[name];
    if (value !== undefined) settings[name] = value;
  }
  return settings;
}

export default defineConfig({
  root: resolve(__dirname, "apps/photographer"),
  base: "/",
  plugins: [react(), pageShell()],
  define: { __LF_BUILD_SETTINGS__: JSON.stringify(buildSettings()) },
  resolve: {
    alias: {
      "@lumenfold/api-client": resolve(__dirname, "packages/api-client/src/index.ts"),
      "@lumenfold/i18n": resolve(__dirname, "packages/i18n/src/index.ts"),
      "@lumenfold/runtime-config": resolve(__dirname, "packages/runtime-config/src/index.ts"),
      "@lumenfold/theme": resolve(__dirname, "packages/theme/src/index.ts"),
      "@lumenfold/workspace-core": resolve(__dirname, "packages/workspace-core/src/index.ts"),
      "@lumenfold/workspace-ui": resolve(__dirname, "packages/workspace-ui/src/index.ts"),
    },
  },
  build: {
    outDir: resolve(__dirname, "dist/client"),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      // Comment placement inside a dependency is no fault of this build.
      onwarn(warning, warn) {
        if (warning.code !== "INVALID_ANNOTATION") warn(warning);
      },
      output: {
        manualChunks(id) {
          if (id.includes("node_modules/react") || id.includes("node_modules/scheduler")) return "react";
          if (id.includes("node_modules/zod")) return "zod";
          if (id.includes("/packages/workspace-core/")) return "workspace-core";
          // The calendar widget loads on first use: keep it out of the eager library chunk.
          if (id.includes("/packages/workspace-ui/src/widgets/calendar/calendar-impl")) return undefined;
          if (/\/packages\/workspace-ui\/|node_modules\/(@mui|@emotion|lucide-react)\//.test(id)) return "workspace-ui";
          if (id.includes("/apps/photographer/src/features/shell-bridge/")) return "shell-bindings";
          return undefined;
        },
      },
    },
  },
  test: {
    root: __dirname,
    environment: "jsdom",
    setupFiles: ["tests/support/dom-waits.ts"],
    // Vitest's own bounds, as long as the machine's load makes them.
    testTimeout: 5_000 * loadFactor,
    hookTimeout: 10_000 * loadFactor,
    // The font sheet is read as text by its test; other style sheets stay empty.
    css: { include: [/\/packages\/theme\/src\/fonts\.css/] },
    include: [
      "apps/**/*.test.{ts,tsx}",
      "packages/**/*.test.{ts,tsx}",
      "scripts/**/*.test.ts",
      "tests/**/*.test.{ts,tsx}",
    ],
  },
});
