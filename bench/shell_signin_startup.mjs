// Launch to the sign-in form accepting input, in the real window, beside a
// reference measured in the same run: WebKitGTK's MiniBrowser loading the
// same built page from a loopback server. Both are driven the same way by
// WebKitGTK's WebDriver server: the clock starts before the session (which
// launches the program or MiniBrowser) and stops when the page's e-mail field
// is on screen, enabled and focused, polled every 10 ms.
//
//   xvfb-run -a node bench/shell_signin_startup.mjs <program> <ui build dir> [runs]
//   (the ui build dir is the program's own: build/release/ui)
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, sep } from "node:path";

import { freePort, sleep, waitFor, webDriverCalls } from "../tests/e2e/webdriver.mjs";

const [program, uiDir, runsText] = process.argv.slice(2);
if (!program || !uiDir) {
  console.error("usage: xvfb-run -a node bench/shell_signin_startup.mjs <program> <ui build dir> [runs]");
  process.exit(2);
}
const runs = Number(runsText ?? 5);
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const READY =
  "const i = document.querySelector('[data-testid=login-page] input[type=email]');" +
  " return !!i && !i.disabled && i.getBoundingClientRect().width > 0 && document.activeElement === i;";

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// The built page on loopback, every unknown path answered with index.html
// (the page's own router takes the path).
const client = join(uiDir, "dist", "client");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml", ".woff2": "font/woff2", ".png": "image/png", ".json": "application/json" };
const pageServer = createServer((req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname));
  let file = join(client, path);
  if (!file.startsWith(client + sep) || !existsSync(file) || path === "/") file = join(client, "index.html");
  res.setHeader("content-type", TYPES[extname(file)] ?? "application/octet-stream");
  res.end(readFileSync(file));
});
await new Promise((r) => pageServer.listen(0, "127.0.0.1", r));
const pageUrl = `http://127.0.0.1:${pageServer.address().port}/login`;

const root = mkdtempSync(join(tmpdir(), "lf-bench-signin-"));
const env = { ...process.env, HOME: root };
for (const [name, dir] of [["XDG_RUNTIME_DIR", "run"], ["XDG_DATA_HOME", "data"], ["XDG_CONFIG_HOME", "config"], ["XDG_CACHE_HOME", "cache"], ["XDG_STATE_HOME", "state"]]) {
  env[name] = join(root, dir);
  mkdirSync(env[name], { recursive: true });
}
chmodSync(env.XDG_RUNTIME_DIR, 0o700);
delete env.LUMENFOLD_DATA_DIR;

let session;
const port = await freePort();
const base = `http://127.0.0.1:${port}`;
const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" });
const { wd, run } = webDriverCalls(() => base, () => session);

/** Milliseconds from asking for a session on `binary` to the field accepting input. */
async function timeToInput(binary, navigate) {
  const started = performance.now();
  const created = await wd("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } } } });
  session = created.sessionId;
  try {
    if (navigate) await wd("POST", `/session/${session}/url`, { url: pageUrl });
    for (;;) {
      if ((await run(READY).catch(() => false)) === true) return performance.now() - started;
      if (performance.now() - started > 30000) throw new Error(`${binary}: the sign-in form never accepted input`);
      await sleep(10);
    }
  } finally {
    await wd("DELETE", `/session/${session}`).catch(() => {});
    session = undefined;
    // Let the process go before the next launch (the program keeps one instance).
    await sleep(500);
  }
}

const ours = [];
const reference = [];
try {
  await waitFor("the WebDriver server", async () => (await fetch(`${base}/status`)).ok);
  // One launch of each first, so that neither pays for a cold disk cache.
  await timeToInput(program, false);
  await timeToInput(MINIBROWSER, true);
  for (let i = 0; i < runs; i += 1) {
    ours.push(await timeToInput(program, false));
    reference.push(await timeToInput(MINIBROWSER, true));
  }
} finally {
  driver.kill("SIGTERM");
  pageServer.close();
  rmSync(root, { recursive: true, force: true });
}
const oursMs = median(ours);
const referenceMs = median(reference);
console.log(`launch to the sign-in form accepting input, median of ${runs} runs:`);
console.log(`  the program (its embedded page)           ${oursMs.toFixed(1)} ms   [${ours.map((v) => v.toFixed(0)).join(", ")}]`);
console.log(`  reference: MiniBrowser, same page on loopback ${referenceMs.toFixed(1)} ms   [${reference.map((v) => v.toFixed(0)).join(", ")}]`);
console.log(`  signin_ready_vs_minibrowser               ${(oursMs / referenceMs).toFixed(2)} (1.0 = as fast, below = faster)`);
