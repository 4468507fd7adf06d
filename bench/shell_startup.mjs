// Start-up of the desktop program and the size of its embedded interface,
// each beside a reference measured in the same run:
//  - time from process start to the set-up hook and to the page's first call
//    into the shell, against WebKitGTK's own MiniBrowser running a page's
//    first script (same toolkit, same display, no application around it);
//  - the embedded assets' Brotli size, against gzip -9 of the same files.
//
//   xvfb-run -a node bench/shell_startup.mjs <program> <ui build dir> [runs]
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const [program, uiDir, runsText] = process.argv.slice(2);
if (!program || !uiDir) {
  console.error("usage: xvfb-run -a node bench/shell_startup.mjs <program> <ui build dir> [runs]");
  process.exit(2);
}
const runs = Number(runsText ?? 5);
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// One start of the program with stage timing on; milestones are read from
// its log lines as they arrive.
function startProgram() {
  const root = mkdtempSync(join(tmpdir(), "lf-bench-"));
  const env = { ...process.env, LUMENFOLD_TIMING: "1", HOME: root };
  for (const [name, dir] of [["XDG_RUNTIME_DIR", "run"], ["XDG_DATA_HOME", "data"], ["XDG_CACHE_HOME", "cache"], ["XDG_STATE_HOME", "state"]]) {
    env[name] = join(root, dir);
    mkdirSync(env[name], { recursive: true });
  }
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(program, [], { env, stdio: ["ignore", "pipe", "ignore"] });
    const seen = {};
    let buffer = "";
    const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
    child.stdout.on("data", (chunk) => {
      buffer += chunk;
      for (const match of buffer.matchAll(/TIMING,startup,([^,]+),(\d+)/g)) {
        seen[match[1]] ??= { wallMs: performance.now() - started, sinceMainMs: Number(match[2]) / 1000 };
      }
      if (seen["setup hook ran"] && seen["first page call"]) child.kill("SIGTERM");
    });
    child.on("exit", () => {
      clearTimeout(timer);
      rmSync(root, { recursive: true, force: true });
      if (seen["setup hook ran"] && seen["first page call"]) resolve(seen);
      else reject(new Error("the program ended before its start-up milestones"));
    });
  });
}

// MiniBrowser showing a page whose first script reports back over HTTP.
async function startReference() {
  const root = mkdtempSync(join(tmpdir(), "lf-bench-ref-"));
  let reported;
  const server = createServer((req, res) => {
    reported?.();
    res.end();
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const page = join(root, "page.html");
  writeFileSync(
    page,
    `<!doctype html><html><body><script>fetch("http://127.0.0.1:${server.address().port}/first-script")</script></body></html>`,
  );
  try {
    return await new Promise((resolve, reject) => {
      const started = performance.now();
      const child = spawn(MINIBROWSER, [`file://${page}`], { env: { ...process.env, HOME: root }, stdio: "ignore" });
      const timer = setTimeout(() => child.kill("SIGKILL"), 30000);
      let result;
      reported = () => {
        result ??= performance.now() - started;
        child.kill("SIGTERM");
      };
      child.on("exit", () => {
        clearTimeout(timer);
        if (result === undefined) reject(new Error("MiniBrowser ended before its page's script ran"));
        else resolve(result);
      });
    });
  } finally {
    server.close();
    rmSync(root, { recursive: true, force: true });
  }
}

const ours = [];
const reference = [];
for (let i = 0; i < runs; i += 1) {
  ours.push(await startProgram());
  reference.push(await startReference());
}
const setupMs = median(ours.map((r) => r["setup hook ran"].sinceMainMs));
const firstCallMs = median(ours.map((r) => r["first page call"].sinceMainMs));
const firstCallWallMs = median(ours.map((r) => r["first page call"].wallMs));
const referenceMs = median(reference);

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [path];
  });
}
const size = JSON.parse(readFileSync(join(uiDir, "ui-size.json"), "utf8"));
const gzipBytes = walk(join(uiDir, "dist", "client")).reduce((sum, f) => sum + gzipSync(readFileSync(f), { level: 9 }).length, 0);

console.log(`start-up, median of ${runs} runs:`);
console.log(`  main() to the set-up hook                 ${setupMs.toFixed(1)} ms`);
console.log(`  main() to the page's first call           ${firstCallMs.toFixed(1)} ms`);
console.log(`  launch to the page's first call           ${firstCallWallMs.toFixed(1)} ms`);
console.log(`  reference: MiniBrowser launch to its page's first script ${referenceMs.toFixed(1)} ms`);
console.log(`  first_call_vs_minibrowser                 ${(firstCallWallMs / referenceMs).toFixed(2)} (1.0 = as fast)`);
console.log(`embedded interface: ${size.files} files, ${size.rawBytes} bytes`);
console.log(`  Brotli (embedded)                         ${size.compressedBytes} bytes (${((100 * size.compressedBytes) / size.rawBytes).toFixed(1)} %)`);
console.log(`  reference: gzip -9 of the same files      ${gzipBytes} bytes`);
console.log(`  brotli_vs_gzip                            ${(size.compressedBytes / gzipBytes).toFixed(3)} (below 1.0 = smaller)`);
