// What the interface benchmarks share: a page bundled from the workspace's
// sources as in production, served from a loopback origin (module scripts need
// one), Debian's Chromium, the long-task watch of a page, and the runs and
// report of a virtual window beside the same rows rendered in full.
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

/** The two sides of a virtual-window benchmark page, each opened at its own fragment. */
export const SIDES = ["Virtual", "Full"];

/**
 * Runs every scenario `runs` times on each side, each in a fresh page opened
 * at the side's fragment once its first row (`[data-testid=<rowTestId>]`)
 * shows. `measure(page, side, scenario)` drives the page and returns its
 * `window.__bench` record; tasks over 50 ms are printed as they are met.
 * Returns one row per page: scenario, side, median, total and longest.
 */
export async function measureSides({ origin, runs, scenarios, rowTestId, stepWord, measure }) {
  const browser = await launchChromium();
  const rows = [];
  for (let run = 0; run < runs; run += 1) {
    for (const scenario of scenarios) {
      for (const side of SIDES) {
        const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
        await page.goto(`${origin}/#${side.toLowerCase()}`);
        await page.locator(`[data-side="${side}"] [data-testid="${rowTestId}"]`).first().waitFor({ timeout: 120000 });
        const result = await measure(page, side, scenario);
        if (result.long) console.log(`${scenario} ${side} long tasks [ms, at ${stepWord}]: ${JSON.stringify(result.long)}`);
        rows.push({ scenario, side, median: median(result.latencies), total: sum(result.latencies), longest: result.longest });
        await page.close();
      }
    }
  }
  await browser.close();
  return rows;
}

/**
 * Prints, per scenario (`{ name, title, steps }`), each side's median and
 * total input-to-paint time and longest task over the runs, then the full
 * side's ratio to the virtual one against the target: at least 5× and no
 * task over 50 ms on the virtual side (`virtualName`, e.g. "virtual list").
 */
export function reportSides(rows, scenarios, { stepWord, virtualName }) {
  const of = (scenario, side) => rows.filter((row) => row.scenario === scenario && row.side === side);
  const pick = (scenario, side, key) => median(of(scenario, side).map((row) => row[key]));
  const longest = (scenario, side) => Math.max(...of(scenario, side).map((row) => row.longest));
  for (const { name, title, steps } of scenarios) {
    console.log(`${title} (${steps} ${stepWord}s):`);
    for (const side of SIDES) {
      console.log(
        `  ${side.padEnd(8)} median input-to-paint ${pick(name, side, "median").toFixed(2)} ms, total ${pick(name, side, "total").toFixed(0)} ms, longest task ${longest(name, side).toFixed(0)} ms`,
      );
    }
    const ratio = (key) => (pick(name, "Full", key) / pick(name, "Virtual", key)).toFixed(1);
    console.log(`  ratio full/virtual: median ${ratio("median")}×, total ${ratio("total")}× (target ≥ 5×, no task over 50 ms in the ${virtualName})`);
  }
}
