// Drives the real desktop program through WebKitGTK's WebDriver server: the
// window opens on the embedded page, a command round-trips, core events reach
// the page, the asset protocol keeps to its scope, a second launch with a
// deep link is handed to the running instance, the build names its
// environment, and a warning the page logs reaches a stand-in of the service
// on the local build's loopback port.
//
//   node shell_e2e.mjs <program>        (needs a display: run under xvfb-run)
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { createServer as createHttpServer } from "node:http";
import { join } from "node:path";

import { check, closeWindow, freePort, launch, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const program = process.argv[2];
if (!program) {
  console.error("usage: node shell_e2e.mjs <program>");
  process.exit(2);
}

const IDENTIFIER = "com.lumenfold.photographer";
// Where a local build's interface finds the service (the build's default).
const LOCAL_SERVICE_PORT = 8787;
// A 1x1 PNG.
const PNG = Buffer.from(
  "89504e470d0a1a0a0000000d4948445200000001000000010806000000" +
    "1f15c4890000000d4944415478da63f8ffff3f0005fe02fea7d6a4ee0000000049454e44ae426082",
  "hex",
);

const { root, dirs, env: desktopEnv } = privateDesktop("lf-e2e-");
const thumbnail = join(dirs.XDG_DATA_HOME, IDENTIFIER, "thumbnails", "inside scope.png");
mkdirSync(join(dirs.XDG_DATA_HOME, IDENTIFIER, "thumbnails"), { recursive: true });
writeFileSync(thumbnail, PNG);
const outside = join(root, "outside.png");
writeFileSync(outside, PNG);
// A FIFO inside the scope: nothing ever writes to it.
const fifo = join(dirs.XDG_DATA_HOME, IDENTIFIER, "thumbnails", "pipe.png");
spawnSync("mkfifo", [fifo]);
const env = desktopEnv;

let driver;
let session;
let base;
const { wd, run, runAsync } = webDriverCalls(() => base, () => session);

async function main() {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = await startDriver(port, env);
  session = await openWindow(wd, program);
  check("the window opens under automation", typeof session === "string");

  const start = await waitFor("the page", () =>
    run("return document.querySelector('[data-testid=login-page]') ? location.pathname + location.search : null;"),
  );
  check("the page loads from the embedded assets and a signed-out start lands on the sign-in page", start === "/login?next=%2Fdashboard%2Fscheduling", start);
  check("the page is served from the application's origin", (await wd("GET", `/session/${session}/url`)).startsWith("app://localhost/"));
  check("the page's title", (await wd("GET", `/session/${session}/title`)) === "Lumenfold");
  const page = await run(`return {
    handover: window.__LF_PAGE_HANDOVER__ === undefined && window.__LF_SERIALIZED__ !== undefined,
    busy: document.getElementById('root').hasAttribute('aria-busy'),
    sheets: document.styleSheets.length,
  };`);
  check("the hashed inline start-up script ran and the entry module took over", page.handover && !page.busy, JSON.stringify(page));
  const badge = await waitFor("the environment badge", () =>
    run(
      "const b = document.querySelector('[data-testid=environment-badge]'); if (!b) return null;" +
        " const r = b.getBoundingClientRect(); const s = getComputedStyle(b);" +
        " return { text: b.textContent, label: b.getAttribute('aria-label'), role: b.getAttribute('role')," +
        " shown: r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.display !== 'none'," +
        " inside: r.right <= innerWidth && r.bottom <= innerHeight };",
    ),
  );
  check(
    "the LOCAL badge shows with its label",
    badge.text === "LOCAL" && badge.label === "LOCAL build — not production" && badge.role === "status" && badge.shown && badge.inside,
    JSON.stringify(badge),
  );
  const rogue = await run(
    "const s = document.createElement('script'); s.textContent = 'window.__rogue = 1'; document.body.appendChild(s); return window.__rogue === undefined;",
  );
  check("an inline script without a listed hash does not run", rogue === true);

  const report = await runAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__LUMENFOLD_IPC__.invoke('take_unclean_exit_report', {}).then(v => done({ value: v }), e => done({ error: e }));",
  );
  check("take_unclean_exit_report round-trips", "value" in report && report.value === null, JSON.stringify(report));
  const unknown = await runAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__LUMENFOLD_IPC__.invoke('no_such_command').then(v => done({ value: v }), e => done({ error: e }));",
  );
  check("an unknown command is rejected", unknown.error === "Command no_such_command not found", JSON.stringify(unknown));
  const refused = await runAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__LUMENFOLD_IPC__.invoke('shell:window|set_title', { title: 'x' }).then(v => done({ value: v }), e => done({ error: e }));",
  );
  check("a shell operation outside the grant is refused", refused.error === "Command shell:window|set_title not allowed by ACL", JSON.stringify(refused));
  const opener = await runAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__LUMENFOLD_IPC__.invoke('shell:opener|open_url', { url: 'file:///etc/passwd' }).then(v => done({ value: v }), e => done({ error: e }));",
  );
  check("the opener refuses a file URL", opener.error === "Command shell:opener|open_url not allowed by ACL", JSON.stringify(opener));
  const badExit = await runAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__LUMENFOLD_IPC__.invoke('shell:process|exit', { code: 'now' }).then(v => done({ value: v }), e => done({ error: e }));",
  );
  check(
    "an exit status that is not a number is refused and the program goes on",
    badExit.error === "invalid args `code` for command `shell:process|exit`: type must be number, but is string",
    JSON.stringify(badExit),
  );

  // Messages the page's own glue would never send: the call text is rewritten
  // on its way out, keeping the run's token.
  const oversized = await runAsync(
    "const done = arguments[arguments.length - 1]; const ipc = window.__LUMENFOLD_IPC__; const stringify = JSON.stringify;" +
      "const send = (args) => { JSON.stringify = (v) => stringify(v).replace('\"args\":{}', '\"args\":' + args);" +
      " const call = ipc.invoke('take_unclean_exit_report', {}); JSON.stringify = stringify;" +
      " return call.then(v => ({ value: v }), e => ({ error: String(e) })); };" +
      "(async () => { const deep = await send('['.repeat(100000) + ']'.repeat(100000));" +
      " const huge = await send('\"' + 'a'.repeat(64 * 1024 * 1024) + '\"');" +
      " const after = await send('{}'); done({ deep, huge, after }); })();",
  );
  check(
    "a 100,000-deep message is refused",
    oversized.deep.error === "call refused: the message nests arrays and objects more than 64 levels deep",
    JSON.stringify(oversized.deep),
  );
  check(
    "a 64 MiB message is refused",
    /^call refused: the message is \d+ bytes long, more than the 8388608 a call may have$/.test(oversized.huge.error ?? ""),
    JSON.stringify(oversized.huge).slice(0, 200),
  );
  check("the program answers calls after refusing them", oversized.after.value === null, JSON.stringify(oversized.after));

  const stalled = await runAsync(
    "const done = arguments[arguments.length - 1]; const ipc = window.__LUMENFOLD_IPC__;" +
      "const img = new Image(); const load = new Promise((resolve) => { img.onload = () => resolve('loaded');" +
      " img.onerror = () => resolve('refused'); }); img.src = ipc.convertFileSrc(arguments[0]);" +
      "ipc.invoke('take_unclean_exit_report', {}).then(() => load.then((image) => done({ answered: true, image })));",
    fifo,
  );
  check("a FIFO inside the asset scope is refused", stalled.image === "refused", JSON.stringify(stalled));
  // A FIFO opened as a file would stall the program: neither the call nor the image would answer.
  check("a call answers while the FIFO is asked for", stalled.answered === true, JSON.stringify(stalled));

  const loads = await runAsync(
    "const done = arguments[arguments.length - 1]; const ipc = window.__LUMENFOLD_IPC__;" +
      "const load = (path) => new Promise((resolve) => { const img = new Image();" +
      " img.onload = () => resolve('loaded'); img.onerror = () => resolve('refused'); img.src = ipc.convertFileSrc(path); });" +
      "Promise.all([load(arguments[0]), load(arguments[1])]).then(done);",
    thumbnail,
    outside,
  );
  check("a thumbnail inside the asset scope loads", loads[0] === "loaded", JSON.stringify(loads));
  check("a file outside the asset scope is refused", loads[1] === "refused", JSON.stringify(loads));

  await runAsync(
    "const done = arguments[arguments.length - 1]; const ipc = window.__LUMENFOLD_IPC__; window.__seen = { log: [], links: [] };" +
      "Promise.all([ipc.listen('log://log', (e) => window.__seen.log.push(e.payload))," +
      " ipc.listen('deep-link://new-url', (e) => window.__seen.links.push(e.payload))]).then(() => done(true));",
  );
  const link = "lumenfold://auth/verify?token=t0k3n&email=a%40example.com";
  const second = await launch(program, [link], env);
  check("a second launch ends with status 0", second.code === 0, `status ${second.code}: ${second.output}`);
  check("a second launch writes nothing of its own", second.output === "", second.output);
  const seen = await waitFor("the hand-over to reach the page", async () => {
    const s = await run("return window.__seen;");
    return s.links.length > 0 && s.log.some((l) => l.message.includes("second launch")) ? s : null;
  });
  const handOff = seen.log.find((l) => l.message.includes("second launch"));
  check(
    "the core's log event reaches a page listener",
    handOff.message.endsWith("[single_instance][INFO] second launch handed to the running instance (deep link: lumenfold://auth/verify)") &&
      handOff.level === 3,
    JSON.stringify(handOff),
  );
  check("the deep link is handed to the first instance", JSON.stringify(seen.links[0]) === JSON.stringify([link]), JSON.stringify(seen.links));
  const routed = await waitFor("the deep link to be routed", () =>
    run("return location.pathname === '/auth/verify' ? location.pathname : null;"),
  );
  check("the page routes the deep link", routed === "/auth/verify", routed);

  const marker = join(dirs.XDG_DATA_HOME, IDENTIFIER, "run-marker.json");
  check("the run marker exists while the program runs", existsSync(marker));
  await wd("DELETE", `/session/${session}/window`);
  await waitFor("the program to end", () => !existsSync(join(dirs.XDG_RUNTIME_DIR, IDENTIFIER, "instance.sock")));
  check("closing the window removes the run marker", !existsSync(marker));
  await deleteSession();

  await shippedWarning(marker);
}

async function deleteSession() {
  const ending = session;
  session = undefined;
  await wd("DELETE", `/session/${ending}`).catch(() => {});
}

/** A stand-in of the service's log endpoints: answers the page's CORS checks and records each POST. */
function startLogStandIn() {
  const requests = [];
  const server = createHttpServer((request, response) => {
    const cors = {
      "access-control-allow-origin": request.headers.origin ?? "*",
      "access-control-allow-methods": "POST",
      "access-control-allow-headers": "content-type, authorization",
    };
    if (request.method === "OPTIONS") {
      response.writeHead(204, cors).end();
      return;
    }
    let body = "";
    request.setEncoding("utf8");
    request.on("data", (chunk) => {
      if (body.length < 1024 * 1024) body += chunk;
    });
    request.on("end", () => {
      requests.push({ method: request.method, path: request.url, headers: request.headers, body });
      response.writeHead(request.url.startsWith("/api/client-logs") ? 204 : 404, cors).end();
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(LOCAL_SERVICE_PORT, "127.0.0.1", () => resolve({ server, requests }));
  });
}

/**
 * A run after one that ended without a clean exit (its marker left behind,
 * unreadable): the page warns of it at start-up, and the warning is shipped
 * on the anonymous path to the service the local build talks to.
 */
async function shippedWarning(marker) {
  let standIn;
  try {
    standIn = await startLogStandIn();
  } catch (error) {
    check(`a stand-in of the service listens on port ${LOCAL_SERVICE_PORT}`, false, String(error));
    return;
  }
  try {
    writeFileSync(marker, "{");
    const created = await wd("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } },
      },
    });
    session = created.sessionId;
    await waitFor("the page", () => run("return document.querySelector('[data-testid=login-page]') !== null || null;"));
    // The shipper sends its batch on a ten-second timer or at once when the
    // page is left: the page is told it is being left until a batch arrives.
    const post = await waitFor(
      "a log batch at the stand-in",
      async () => {
        const found = standIn.requests.find(
          (r) => r.method === "POST" && r.path === "/api/client-logs/anon" && r.body.includes('"run-health"'),
        );
        if (found === undefined) await run("window.dispatchEvent(new Event('pagehide')); return true;");
        return found;
      },
      30000,
    );
    let batch = {};
    try {
      batch = JSON.parse(post.body);
    } catch {
      // Checked below.
    }
    const records = Array.isArray(batch.records) ? batch.records : [];
    const warning = records.find((r) => r.tag === "run-health");
    check(
      "a warning logged in the page reaches the service stand-in",
      warning !== undefined &&
        warning.level === "warn" &&
        warning.message === "Previous run did not exit cleanly (vunknown)" &&
        warning.context?.component === "run-marker" &&
        warning.context?.action === "unclean-exit",
      post.body.slice(0, 500),
    );
    check(
      "the batch names the desktop program and goes without credentials",
      batch.source === "photographer-desktop" &&
        batch.platform === "linux" &&
        post.headers["content-type"] === "application/json" &&
        post.headers.authorization === undefined,
      JSON.stringify({ source: batch.source, platform: batch.platform, headers: post.headers }),
    );
    await wd("DELETE", `/session/${session}/window`);
    await waitFor("the program to end", () => !existsSync(join(dirs.XDG_RUNTIME_DIR, IDENTIFIER, "instance.sock")));
  } finally {
    standIn.server.closeAllConnections();
    await new Promise((resolve) => standIn.server.close(resolve));
  }
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  removeTree(root);
});
