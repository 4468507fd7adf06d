// Typing in the message editor beside a plain text area on the same page, in
// the same run: 500 characters into each, timing every keystroke from its
// keydown to the next painted frame. Reported as the ratio of the editor's
// median and total to the text area's (target: within 2×), with the longest
// task seen while typing into each (target: none over 50 ms). Also builds the
// application and reports the size of the editor's lazily loaded chunk.
//
//   node bench/ui_message_editor_bench.mjs [runs]
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { brotliCompressSync, gzipSync } from "node:zlib";

import { launchChromium, median, root, servePage, sum, ui, watchLongTasks } from "./ui_bench_page.mjs";

const runs = Number(process.argv[2] ?? 3);
const served = await servePage(join(root, "bench/ui_message_editor/page.tsx"), { prefix: "lf-editor-bench-" });
const { work, origin } = served;

const TEXT = "Hello families, please enroll before the order deadline. ".repeat(9).slice(0, 500);

async function typeInto(page, locator) {
  await locator.click();
  await watchLongTasks(page);
  await page.evaluate(() => {
    const state = window.__bench;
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

const browser = await launchChromium();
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
served.close();
