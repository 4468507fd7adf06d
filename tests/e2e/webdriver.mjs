// What the real-window runs share: their "ok -" / "FAILED -" lines and the
// tally, a free loopback port, polling until a probe answers, the WebDriver
// server and the calls of one session, a run's private desktop folders and
// their clean-up.
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

let failures = 0;
let passes = 0;

export function check(name, ok, detail = "") {
  if (ok) {
    passes += 1;
    console.log(`ok - ${name}`);
  } else {
    failures += 1;
    console.log(`FAILED - ${name} ${detail}`);
  }
}

/** Prints the tally and leaves with 0 only when every check passed. */
export function finish() {
  console.log(`${passes} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function waitFor(what, probe, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}: ${last}`);
}

/** The calls of the WebDriver server at `base()` for the session `session()`. */
export function webDriverCalls(base, session) {
  async function wd(method, path, body) {
    const response = await fetch(`${base()}${path}`, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  }
  const run = (script, ...args) => wd("POST", `/session/${session()}/execute/sync`, { script, args });
  const runAsync = (script, ...args) => wd("POST", `/session/${session()}/execute/async`, { script, args });
  /** Clicks the enabled button whose text is `text`; false when there is none. */
  const clickButton = (text) =>
    run(
      "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === arguments[0] && !e.disabled);" +
        " if (b) b.click(); return !!b;",
      text,
    );
  return { wd, run, runAsync, clickButton };
}

/**
 * Starts WebKitWebDriver on `port` and waits until it answers. Its output
 * goes to the terminal; `onOutput`, when given, receives it as well.
 */
export async function startDriver(port, env, onOutput) {
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env,
    stdio: ["ignore", onOutput ? "pipe" : "inherit", onOutput ? "pipe" : "inherit"],
  });
  if (onOutput) {
    for (const stream of [driver.stdout, driver.stderr]) {
      stream.on("data", (data) => {
        onOutput(String(data));
        process.stderr.write(data);
      });
    }
  }
  await waitFor("the WebDriver server", async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok);
  return driver;
}

/** Opens a session on the program's window; returns its id. */
export async function openWindow(wd, program, capabilities = {}) {
  const created = await wd("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] }, ...capabilities } },
  });
  return created.sessionId;
}

/** Stops the driver and waits (a few seconds at most) until it has left. */
export async function stopDriver(driver) {
  if (!driver || driver.exitCode !== null || driver.signalCode !== null) return;
  const left = new Promise((resolve) => driver.once("exit", resolve));
  driver.kill("SIGTERM");
  await Promise.race([left, sleep(5000)]);
}

/**
 * Removes a run's folders. The window's processes can still be writing their
 * caches there while they leave, so a removal that meets a folder filling up
 * again is retried; one that still fails is reported, not fatal.
 */
export function removeTree(root) {
  try {
    rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch (error) {
    console.log(`# ${root} was left behind: ${error.code ?? error}`);
  }
}

/**
 * Private desktop folders for one run under a fresh temporary root (the
 * runtime folder private to the user, as the desktop requires), and the
 * program's environment pointing at them. Remove `root` when done.
 */
export function privateDesktop(prefix) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  const dirs = {
    XDG_RUNTIME_DIR: join(root, "run"),
    XDG_DATA_HOME: join(root, "data"),
    XDG_CONFIG_HOME: join(root, "config"),
    XDG_CACHE_HOME: join(root, "cache"),
    XDG_STATE_HOME: join(root, "state"),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  const env = { ...process.env, ...dirs, HOME: root };
  delete env.LUMENFOLD_DATA_DIR;
  return { root, dirs, env };
}

/** Runs `main`, a throw counting as a failed check; then `cleanUp`, then the tally. */
export async function runAndFinish(main, cleanUp) {
  try {
    await main();
  } catch (error) {
    check(String(error.stack ?? error), false);
  } finally {
    await cleanUp();
  }
  finish();
}

/** Ends the session, when there is one, and stops the driver. */
export async function closeWindow(wd, session, driver) {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  await stopDriver(driver);
}

/** Runs the program once with `args` (killed after 15 s); resolves with its exit code and output. */
export function launch(program, args, env) {
  return new Promise((done) => {
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), 15000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      done({ code, output });
    });
  });
}
