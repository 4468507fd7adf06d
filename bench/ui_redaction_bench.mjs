// Redaction of log texts and the building of shipped log records, each
// beside one linear regular-expression scan of the same text in the same run:
// a replace of every character at which an address, a token, a URL or a path
// can start or end ("@", ".", ":", "/", "\", "~"), the least work any
// scanner of these texts does. Reported as the ratio of our time to the
// scan's; the worst input should stay within 10× of it. For comparison the
// last column gives the scan that replaces whole runs of address and path
// characters at once (one match where the text is a single run).
//
//   node bench/ui_redaction_bench.mjs [iterations]
import { build } from "../ui/node_modules/esbuild/lib/main.js";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(fileURLToPath(import.meta.url), "../..");
const out = mkdtempSync(join(tmpdir(), "lf-redaction-bench-"));
const bundle = join(out, "workspace-core.mjs");
await build({
  entryPoints: [join(root, "ui/packages/workspace-core/src/index.ts")],
  bundle: true,
  format: "esm",
  platform: "node",
  outfile: bundle,
  logLevel: "warning",
});
const { redactText, buildShippedRecord, makeSafeContext } = await import(pathToFileURL(bundle).href);
rmSync(out, { recursive: true, force: true });

const iterations = Number(process.argv[2] ?? 200);
const LENGTH = 20_000;
const fill = (unit) => unit.repeat(Math.ceil(LENGTH / unit.length)).slice(0, LENGTH);

const REAL_LINES = [
  "API query failed",
  "Import failed for /Volumes/EOS_DIGITAL/DCIM/100CANON/IMG_0042.CR3 (permission denied)",
  "Failed to send magic link to jane.doe+school@example.co.uk: 429 Too Many Requests",
  "GET https://api.lumenfold.test/api/engagements/c3a1f7e2-5d4b-4a6c-b8e9-0d1c2b3a4f5e/roster failed with 503",
  "Edited copy written to C:\\Users\\Ann Lee\\Pictures\\Lumenfold\\edited\\IMG_0042-Edit.jpg",
  "asset://localhost/%2FUsers%2Fann%2FLibrary%2FApplication%20Support%2Fcom.lumenfold.photographer%2Fpreviews%2Fab.jpg not loaded",
  "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dBjftJeZ4CVPmB92K27uhbUJU1p1r_wW1gFWFOEjXk rejected",
  "TypeError: Cannot read properties of undefined (reading 'photos')\n    at GalleryGrid (app://localhost/assets/index-Bx3.js:12:345)",
].join("\n");

const INPUTS = {
  "real lines": fill(`${REAL_LINES}\n`),
  "many @": fill("a@"),
  "long local parts": fill(`${"a".repeat(63)}@`),
  "domains without a top level": `a@${fill("b-").slice(2)}`,
  "token prefixes": fill("ey."),
  "slashes after blanks": fill(" /"),
  "apostrophes in a path": `/${fill("a'").slice(1)}`,
  "dots in a final name": `/${fill("a.").slice(1)}`,
  "local schemes": fill("file:"),
  "paths and addresses": fill("/u/a@b.co "),
  "plain prose": fill("The photographer imported the card. "),
};

const SCAN = /[@.:\/\\~]/g;
const scan = (text) => text.replace(SCAN, "_");
const RUNS = /[A-Za-z0-9._%+@\/\\:~-]+/g;
const runScan = (text) => text.replace(RUNS, "x");

function seconds(fn, text) {
  const runs = [];
  for (let r = 0; r < 5; r++) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < iterations; i++) fn(text);
    runs.push(Number(process.hrtime.bigint() - start) / 1e9 / iterations);
  }
  runs.sort((a, b) => a - b);
  return runs[2];
}

const record = (text) => ({
  level: "error",
  tag: "bench",
  message: text,
  context: makeSafeContext({ error: new Error(text), engagementId: "eng_1", route: "/engagements/eng_1?tab=x" }, true),
  timestamp: "2026-09-14T08:30:00.000Z",
});

console.log(
  `${"input".padEnd(30)} ${"scan µs".padStart(9)} ${"redact µs".padStart(10)} ${"ratio".padStart(6)} ${"record µs".padStart(10)} ${"ratio".padStart(6)} ${"run-scan µs".padStart(12)}`,
);
let worstRedact = 0;
let worstRecord = 0;
for (const [name, text] of Object.entries(INPUTS)) {
  if (text.length > LENGTH) throw new Error(`${name}: ${text.length} characters`);
  const reference = seconds(scan, text);
  const redact = seconds(redactText, text);
  const prepared = record(text);
  const shipped = seconds(() => buildShippedRecord(prepared), text);
  const runs = seconds(runScan, text);
  worstRedact = Math.max(worstRedact, redact / reference);
  worstRecord = Math.max(worstRecord, shipped / reference);
  console.log(
    `${name.padEnd(30)} ${(reference * 1e6).toFixed(1).padStart(9)} ${(redact * 1e6).toFixed(1).padStart(10)} ${(redact / reference).toFixed(2).padStart(6)} ${(shipped * 1e6).toFixed(1).padStart(10)} ${(shipped / reference).toFixed(2).padStart(6)} ${(runs * 1e6).toFixed(1).padStart(12)}`,
  );
}
console.log(`worst redactText / scan: ${worstRedact.toFixed(2)}×; worst shipped record / scan: ${worstRecord.toFixed(2)}× (target: within 10×)`);
