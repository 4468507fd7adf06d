// What the interface benchmarks share: a page bundled from the workspace's
// sources as in production, served from a loopback origin (module scripts need
// one), Debian's Chromium, and the long-task watch of a page.
import { build } from "../ui/node_modules/esbuild/lib/main.js";
import { chromium } from "../ui/node_modules/playwright-core/index.mjs";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(fileURLToPath(import.meta.url), "../..");
export const ui = join(root, "ui");

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const sum = (values) => values.reduce((a, b) => a + b, 0);

/**
 * Bundles `entry` (minified, production React) into a fresh folder and serves
 * it with an HTML page around `<div id="root">`. Returns the folder, the
 * page's origin and `close()`, which stops the server and removes the folder.
 */
export async function servePage(entry, { prefix, bodyStyle = "" }) {
  const work = mkdtempSync(join(tmpdir(), prefix));
  const pkg = (name) => join(ui, "packages", name, "src/index.ts");
  await build({
    entryPoints: [entry],
    bundle: true,
    format: "esm",
    minify: true,
    jsx: "automatic",
    define: { "process.env.NODE_ENV": '"production"' },
    alias: Object.fromEntries(
      ["workspace-core", "workspace-ui", "theme", "i18n", "api-client", "runtime-config"].map((name) => [`@lumenfold/${name}`, pkg(name)]),
    ),
    nodePaths: [join(ui, "node_modules")],
    loader: { ".css": "empty", ".woff2": "empty", ".woff": "empty", ".ttf": "empty", ".svg": "empty", ".png": "empty" },
    outfile: join(work, "page.js"),
    logLevel: "error",
  });
  const style = bodyStyle === "" ? "" : ` style="${bodyStyle}"`;
  writeFileSync(join(work, "index.html"), `<!doctype html><html><body${style}><div id="root"></div><script type="module" src="page.js"></script></body></html>`);
  const server = createServer((request, response) => {
    const name = request.url === "/page.js" ? "page.js" : "index.html";
    response.writeHead(200, { "content-type": name.endsWith(".js") ? "text/javascript" : "text/html" });
    response.end(readFileSync(join(work, name)));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    work,
    origin: `http://127.0.0.1:${server.address().port}`,
    close() {
      server.close();
      rmSync(work, { recursive: true, force: true });
    },
  };
}

export function launchChromium() {
  return chromium.launch({ executablePath: process.env.LF_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
}

/**
 * Starts the page's record in `window.__bench`: `latencies` (filled by the
 * caller's timing), `longest` (the longest task seen) and `long` (each task
 * over 50 ms, with the count of latencies then).
 */
export function watchLongTasks(page) {
  return page.evaluate(() => {
    const state = (window.__bench = { latencies: [], longest: 0 });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        state.longest = Math.max(state.longest, entry.duration);
        if (entry.duration > 50) state.long = [...(state.long ?? []), [Math.round(entry.duration), state.latencies.length]];
      }
    }).observe({ type: "longtask" });
  });
}
