// Typing in the message editor beside a plain text area on the same page, in
// the same run: 500 characters into each, timing every keystroke from its
// keydown to the next painted frame. Reported as the ratio of the editor's
// median and total to the text area's (target: within 2×), with the longest
// task seen while typing into each (target: none over 50 ms). Also builds the
// application and reports the size of the editor's lazily loaded chunk.
//
//   node bench/ui_message_editor_bench.mjs [runs]
import { build } from "../ui/node_modules/esbuild/lib/main.js";
import { chromium } from "../ui/node_modules/playwright-core/index.mjs";
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, gzipSync } from "node:zlib";

const root = resolve(fileURLToPath(import.meta.url), "../..");
const ui = join(root, "ui");
const runs = Number(process.argv[2] ?? 3);
const work = mkdtempSync(join(tmpdir(), "lf-editor-bench-"));
const pkg = (name) => join(ui, "packages", name, "src/index.ts");

await build({
  entryPoints: [join(root, "bench/ui_message_editor/page.tsx")],
  bundle: true,
  format: "esm",
  minify: true,
  jsx: "automatic",
  define: { "process.env.NODE_ENV": '"production"' },
  alias: {
    "@lumenfold/workspace-core": pkg("workspace-core"),
    "@lumenfold/workspace-ui": pkg("workspace-ui"),
    "@lumenfold/theme": pkg("theme"),
    "@lumenfold/i18n": pkg("i18n"),
    "@lumenfold/api-client": pkg("api-client"),
    "@lumenfold/runtime-config": pkg("runtime-config"),
  },
  nodePaths: [join(ui, "node_modules")],
  loader: { ".css": "empty", ".woff2": "empty", ".woff": "empty", ".ttf": "empty", ".svg": "empty", ".png": "empty" },
  outfile: join(work, "page.js"),
  logLevel: "error",
});
writeFileSync(join(work, "index.html"), '<!doctype html><html><body><div id="root"></div><script type="module" src="page.js"></script></body></html>');

const TEXT = "Hello families, please enroll before the order deadline. ".repeat(9).slice(0, 500);

async function typeInto(page, locator) {
  await locator.click();
  await page.evaluate(() => {
    const state = (window.__bench = { latencies: [], longest: 0 });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        state.longest = Math.max(state.longest, entry.duration);
        if (entry.duration > 50) state.long = [...(state.long ?? []), [Math.round(entry.duration), state.latencies.length]];
      }
    }).observe({ type: "longtask" });
    document.addEventListener(
      "keydown",
      () => {
        const start = performance.now();
        requestAnimationFrame(() => setTimeout(() => state.latencies.push(performance.now() - start), 0));
      },
      true,
    );
  });
  await page.keyboard.type(TEXT);
  await page.waitForTimeout(300);
  return page.evaluate(() => window.__bench);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sum = (values) => values.reduce((a, b) => a + b, 0);

// Module scripts need an http origin.
const server = createServer((request, response) => {
  const name = request.url === "/page.js" ? "page.js" : "index.html";
  response.writeHead(200, { "content-type": name.endsWith(".js") ? "text/javascript" : "text/html" });
  response.end(readFileSync(join(work, name)));
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({ executablePath: process.env.LF_CHROMIUM ?? "/usr/bin/chromium", args: ["--no-sandbox"] });
const rows = [];
for (let run = 0; run < runs; run += 1) {
  for (const target of ["editor", "textarea"]) {
    const page = await browser.newPage();
    await page.goto(`${origin}/`);
    const locator = target === "editor" ? page.getByRole("textbox", { name: "Message editor" }) : page.getByRole("textbox", { name: "Plain" });
    await locator.waitFor();
    const result = await typeInto(page, locator);
    if (result.long) console.log(`${target} long tasks [ms, at keystroke]: ${JSON.stringify(result.long)}`);
    rows.push({ target, median: median(result.latencies), total: sum(result.latencies), longest: result.longest, count: result.latencies.length });
    await page.close();
  }
}
await browser.close();
server.close();

const pick = (target, key) => median(rows.filter((row) => row.target === target).map((row) => row[key]));
const longest = (target) => Math.max(...rows.filter((row) => row.target === target).map((row) => row.longest));
console.log(`keystrokes per run: ${TEXT.length}, runs: ${runs}`);
for (const target of ["editor", "textarea"]) {
  console.log(`${target.padEnd(9)} median input-to-paint ${pick(target, "median").toFixed(2)} ms, total ${pick(target, "total").toFixed(0)} ms, longest task ${longest(target).toFixed(0)} ms`);
}
console.log(`ratio editor/textarea: median ${(pick("editor", "median") / pick("textarea", "median")).toFixed(2)}×, total ${(pick("editor", "total") / pick("textarea", "total")).toFixed(2)}× (target ≤ 2×, no task over 50 ms)`);

// The editor's lazy chunk in the application's own build.
const out = join(work, "app");
execFileSync(join(ui, "node_modules/.bin/vite"), ["build", "--outDir", out, "--emptyOutDir", "--manifest", "--logLevel", "error"], {
  cwd: ui,
  stdio: "inherit",
  env: { ...process.env, APP_ENV: "local" },
});
const manifest = JSON.parse(readFileSync(join(out, ".vite/manifest.json"), "utf8"));
const entry = Object.entries(manifest).find(([key]) => key.endsWith("features/message-templates/message-editor.tsx"));
if (entry === undefined) throw new Error("the editor is not a chunk of its own");
const bytes = readFileSync(join(out, entry[1].file));
console.log(`editor lazy chunk ${entry[1].file}: ${(bytes.length / 1024).toFixed(1)} KiB raw, ${(gzipSync(bytes, { level: 9 }).length / 1024).toFixed(1)} KiB gzip, ${(brotliCompressSync(bytes).length / 1024).toFixed(1)} KiB brotli`);
rmSync(work, { recursive: true, force: true });
