// What the real-window runs share: their "ok -" / "FAILED -" lines and the
// tally, a free loopback port, polling until a probe answers, and the calls
// of one WebDriver session.
import { createServer } from "node:net";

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
  return { wd, run, runAsync };
}
