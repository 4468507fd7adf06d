import react from "@vitejs/plugin-react";
import { copyFileSync } from "node:fs";
import { join, resolve } from "node:path";
import type { OutputBundle, OutputChunk } from "rollup";
import { defineConfig, type Plugin } from "vitest/config";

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
] as const;

function buildSettings(): Record<string, string> {
  const settings: Record<string, string> = {};
  for (const name of SETTING_NAMES) {
    const value = process.env[name];
    if (value !== undefined) settings[name] = value;
  }
  return settings;
}

// The page as the shell serves it: the style sheet, the preloaded modules,
// the start-up hand-over (inline script A), the entry module as an async
// module script, and the stream-boundary script (inline script B). Both
// inline scripts run only because the shell lists their hashes.
function pageShell(): Plugin {
  return {
    name: "lumenfold-page-shell",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        const bundle = context.bundle as OutputBundle | undefined;
        const entry = Object.values(bundle ?? {}).find(
          (item): item is OutputChunk => item.type === "chunk" && item.isEntry,
        );
        if (entry === undefined) return html;
        const entrySrc = `/${entry.fileName}`;
        const preloads = [entrySrc, ...entry.imports.map((file) => `/${file}`)];
        const styles = [...(entry.viteMetadata?.importedCss ?? [])].map((file) => `/${file}`);
        const state = {
          manifest: {
            preloads,
            scripts: [{ src: entrySrc, type: "module", async: true }],
            styles,
          },
          matches: [{ routeId: "__root__", status: "success", ssr: true }],
          prerenderedAt: Date.now(),
        };
        const scriptA =
          "(()=>{const g=window;g.__LF_SERIALIZED__=g.__LF_SERIALIZED__||{};g.__LF_SERIALIZED__.router=[];" +
          "const h={queue:[],hydrated:false,streamEnded:false,state:" +
          JSON.stringify(state) +
          ",push(cb){h.hydrated?cb():h.queue.push(cb)},cleanup(){if(h.hydrated&&h.streamEnded){delete g.__LF_PAGE_HANDOVER__;delete g.__LF_SERIALIZED__.router}}};" +
          "g.__LF_PAGE_HANDOVER__=h;h.streamEnded=true;h.cleanup();" +
          "const me=document.currentScript;let s=me&&me.previousElementSibling;" +
          "while(s&&s.hasAttribute('data-lf-stream')){const p=s.previousElementSibling;s.remove();s=p}" +
          "me&&me.remove()})()";
        const scriptB = "/*$lf-stream-boundary*/document.currentScript&&document.currentScript.remove()";
        // The head in the order the page keeps: character set, viewport, the
        // style sheet, the title, the preloaded modules (entry first), the icon.
        const stylesheet = styles.map(
          (href) => `<link rel="stylesheet" precedence="default" crossorigin href="${href}">`,
        );
        const preloadLinks = preloads.map((href) => `<link rel="modulepreload" crossorigin href="${href}">`);
        const head = [
          '<meta charset="utf-8" />',
          '<meta name="viewport" content="width=device-width, initial-scale=1" />',
          ...stylesheet,
          "<title>Lumenfold</title>",
          ...preloadLinks,
          '<link rel="icon" href="data:," />',
        ];
        let out = html.replace(/<head>[\s\S]*<\/head>/, `<head>\n    ${head.join("\n    ")}\n  </head>`);
        out = out.replace(
          '<div id="root" aria-busy="true"></div>',
          `<div id="root" aria-busy="true"></div>\n    <script>${scriptA}</script>\n` +
            `    <script type="module" async crossorigin src="${entrySrc}"></script>\n    <script>${scriptB}</script>`,
        );
        return out;
      },
    },
    closeBundle() {
      const outDir = this.environment?.config.build.outDir ?? "dist/client";
      copyFileSync(join(outDir, "index.html"), join(outDir, "_shell.html"));
    },
  };
}

export default defineConfig({
  root: resolve(__dirname, "apps/photographer"),
  base: "/",
  plugins: [react(), pageShell()],
  define: { __LF_BUILD_SETTINGS__: JSON.stringify(buildSettings()) },
  resolve: {
    alias: {
      "@lumenfold/runtime-config": resolve(__dirname, "packages/runtime-config/src/index.ts"),
      "@lumenfold/workspace-core": resolve(__dirname, "packages/workspace-core/src/index.ts"),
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
          if (id.includes("/apps/photographer/src/bridge/")) return "shell-bindings";
          return undefined;
        },
      },
    },
  },
  test: {
    root: __dirname,
    environment: "jsdom",
    include: ["apps/**/*.test.{ts,tsx}", "packages/**/*.test.{ts,tsx}"],
  },
});
