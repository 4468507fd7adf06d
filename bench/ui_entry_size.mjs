// The Brotli size of what the interface's page loads before the first
// screen (the entry module and the chunks it imports statically), beside the
// same figure for a reference commit's interface (by default the landed
// main), built in the same run with the same packages. Also checks that the
// lazily loaded pieces (analytics client, calendar, editor, signature pad,
// guides) stay out of it.
//
//   node bench/ui_entry_size.mjs [reference ref]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

const root = resolve(fileURLToPath(import.meta.url), "../..");
const ref = process.argv[2] ?? "main";
const work = mkdtempSync(join(tmpdir(), "lf-entry-size-"));
const LAZY = [/posthog/i, /fullcalendar/i, /tiptap/i, /signature_pad|SignaturePad/, /@mdx-js|remark-/];

function build(uiDir, outDir) {
  execFileSync(join(root, "ui/node_modules/.bin/vite"), ["build", "--outDir", outDir, "--emptyOutDir", "--manifest", "--logLevel", "error"], {
    cwd: uiDir,
    stdio: "inherit",
    env: { ...process.env, APP_ENV: "local", API_URL: "http://127.0.0.1:9" },
  });
}

/** The entry module and its static imports, as the page's preload links name them. */
function entryFiles(outDir) {
  const html = readFileSync(join(outDir, "index.html"), "utf8");
  const files = new Set();
  for (const match of html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.js)"/g)) files.add(match[1]);
  return [...files];
}

/** Modules of the lazy packages whose chunk the page loads before the first screen. */
function lazyInEntry(outDir, files) {
  const manifest = JSON.parse(readFileSync(join(outDir, ".vite/manifest.json"), "utf8"));
  const entry = new Set(files);
  const found = [];
  for (const [source, chunk] of Object.entries(manifest)) {
    if (!LAZY.some((pattern) => pattern.test(source))) continue;
    if (entry.has(chunk.file)) found.push(`${source} in ${chunk.file}`);
  }
  return found;
}

function measure(outDir) {
  const files = entryFiles(outDir);
  let brotli = 0;
  for (const file of files) {
    const bytes = readFileSync(join(outDir, file));
    brotli += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return { files, brotli, lazyInEntry: lazyInEntry(outDir, files) };
}

try {
  const oursOut = join(work, "ours");
  build(join(root, "ui"), oursOut);
  const refTree = join(work, "ref");
  execFileSync("sh", ["-c", `mkdir -p '${refTree}' && git -C '${root}' archive '${ref}' ui | tar -x -C '${refTree}'`]);
  symlinkSync(join(root, "ui/node_modules"), join(refTree, "ui/node_modules"));
  const refOut = join(work, "ref-out");
  build(join(refTree, "ui"), refOut);

  const ours = measure(oursOut);
  const reference = measure(refOut);
  console.log(`entry files (ours): ${ours.files.join(", ")}`);
  console.log(`entry Brotli bytes: ours ${ours.brotli}, ${ref} ${reference.brotli}, ratio ${(ours.brotli / reference.brotli).toFixed(2)}`);
  if (ours.lazyInEntry.length > 0) {
    console.log(`lazy pieces found in the entry: ${ours.lazyInEntry.join("; ")}`);
    process.exitCode = 1;
  } else {
    console.log("lazy pieces in the entry: none");
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
