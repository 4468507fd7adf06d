// Searching 2,000 schools of three contacts: the schools list's virtual
// window beside the same rows rendered in full, from the same page (one side
// per tab), in the same run. Keystrokes go into each side's search box (see
// SCENARIOS), each timed from its keydown to the frame that paints the rows
// answering it (the rows follow the box as a deferred update). For each
// kind of keystroke the report gives the ratio of the full list's median and
// total to the virtual list's (target: the virtual list at least 5× faster),
// with the longest task seen while typing into each (target: none over 50 ms
// for the virtual list).
//
//   node bench/ui_schools_list_bench.mjs [runs]
import { build } from "../ui/node_modules/esbuild/lib/main.js";
import { chromium } from "../ui/node_modules/playwright-core/index.mjs";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(fileURLToPath(import.meta.url), "../..");
const ui = join(root, "ui");
const runs = Number(process.argv[2] ?? 3);
const work = mkdtempSync(join(tmpdir(), "lf-schools-bench-"));
const pkg = (name) => join(ui, "packages", name, "src/index.ts");

await build({
  entryPoints: [join(root, "bench/ui_schools_list/page.tsx")],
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
writeFileSync(join(work, "index.html"), '<!doctype html><html><body style="margin:0"><div id="root"></div><script type="module" src="page.js"></script></body></html>');

// Two kinds of keystrokes: one letter typed into the empty box and erased
// again, each letter one that changes the rows shown (from none to 1,851 of
// the 2,000 schools: a letter every school holds would change nothing); and a
// query typed in full, narrowing step by step to one school, then erased.
const LETTERS = "bdfgjuvwyq";
const QUERY = "oak ridge elementary 1000";
const SCENARIOS = {
  letter: { keys: [...LETTERS].flatMap((letter) => [letter, "Backspace"]), narrowed: null },
  query: { keys: [...QUERY, ...[...QUERY].map(() => "Backspace")], narrowed: "1" },
};

async function typeInto(page, side, scenario) {
  const box = page.getByRole("searchbox", { name: side });
  await box.click();
  // One unmeasured keystroke pair first (a letter no school holds, then its
  // erasure), as the list is met in the program after other screens: the
  // page's first change of rows otherwise also compiles the code that makes
  // it (about 50–65 ms once, in a fresh page).
  for (const key of ["z", "Backspace"]) {
    await page.keyboard.press(key);
    await page.waitForTimeout(300);
  }
  await page.evaluate(() => {
    const state = (window.__bench = { latencies: [], longest: 0, pending: undefined });
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        state.longest = Math.max(state.longest, entry.duration);
        if (entry.duration > 50) state.long = [...(state.long ?? []), [Math.round(entry.duration), state.latencies.length]];
      }
    }).observe({ type: "longtask" });
    const box = document.querySelector("input[type=search]");
    document.addEventListener("keydown", () => (state.pending = performance.now()), true);
    window.__benchSettled = (text) => {
      const start = state.pending;
      if (start === undefined || text !== box.value) return;
      state.pending = undefined;
      requestAnimationFrame(() => setTimeout(() => state.latencies.push(performance.now() - start), 0));
    };
  });
  const count = () => page.locator(`[data-side="${side}"]`).getAttribute("data-count");
  const { keys, narrowed } = SCENARIOS[scenario];
  for (const [index, key] of keys.entries()) {
    await page.keyboard.press(key);
    // Each keystroke's rows are painted before the next, so none gives way.
    await page.waitForFunction((n) => window.__bench.latencies.length === n, index + 1, { polling: 5, timeout: 60000 });
    await page.waitForTimeout(index === keys.length / 2 - 1 ? 300 : 30);
    if (index === keys.length / 2 - 1 && narrowed !== null && (await count()) !== narrowed) throw new Error(`${side}: the query shows ${await count()} schools`);
  }
  await page.waitForTimeout(300);
  if ((await count()) !== "2000") throw new Error(`${side}: ${await count()} schools shown after erasing`);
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
  for (const scenario of Object.keys(SCENARIOS)) {
    for (const side of ["Virtual", "Full"]) {
      const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } });
      await page.goto(`${origin}/#${side.toLowerCase()}`);
      await page.locator(`[data-side="${side}"] [data-testid="school-row"]`).first().waitFor();
      const result = await typeInto(page, side, scenario);
      if (result.long) console.log(`${scenario} ${side} long tasks [ms, at keystroke]: ${JSON.stringify(result.long)}`);
      rows.push({ scenario, side, median: median(result.latencies), total: sum(result.latencies), longest: result.longest });
      await page.close();
    }
  }
}
await browser.close();
server.close();
rmSync(work, { recursive: true, force: true });

const of = (scenario, side) => rows.filter((row) => row.scenario === scenario && row.side === side);
const pick = (scenario, side, key) => median(of(scenario, side).map((row) => row[key]));
const longest = (scenario, side) => Math.max(...of(scenario, side).map((row) => row.longest));
console.log(`schools: 2000 of 3 contacts, runs: ${runs}`);
for (const [scenario, { keys }] of Object.entries(SCENARIOS)) {
  console.log(`${scenario === "letter" ? "one letter typed and erased" : `"${QUERY}" typed and erased`} (${keys.length} keystrokes):`);
  for (const side of ["Virtual", "Full"]) {
    console.log(`  ${side.padEnd(8)} median input-to-paint ${pick(scenario, side, "median").toFixed(2)} ms, total ${pick(scenario, side, "total").toFixed(0)} ms, longest task ${longest(scenario, side).toFixed(0)} ms`);
  }
  console.log(
    `  ratio full/virtual: median ${(pick(scenario, "Full", "median") / pick(scenario, "Virtual", "median")).toFixed(1)}×, total ${(pick(scenario, "Full", "total") / pick(scenario, "Virtual", "total")).toFixed(1)}× (target ≥ 5×, no task over 50 ms in the virtual list)`,
  );
}
