// An update from a loopback release host, installed into a temporary copy of
// the desktop program through the shell's updater in the real window: the
// check finds the newer release, the download reports its progress, the
// program's folder is swapped for the signed archive's, and the restart runs
// the new folder's program (which marks that it started, then runs on).
//
//   node update_e2e.mjs <program>        (needs a display: run under xvfb-run)
import { spawnSync } from "node:child_process";
import { chmodSync, copyFileSync, cpSync, existsSync, mkdirSync, readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

import { serveUpdateFeed } from "../../ui/tests/standins/update-feed.mjs";

import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, sleep, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const program = process.argv[2];
if (!program) {
  console.error("usage: node update_e2e.mjs <program>");
  process.exit(2);
}
const { root, env: desktopEnv } = privateDesktop("lf-update-e2e-");
const marker = join(root, "restarted");

// The installed copy: the program and the files it reads from beside it.
function copyProgram(into, name) {
  mkdirSync(into, { recursive: true });
  copyFileSync(program, join(into, name));
  chmodSync(join(into, name), 0o755);
  const folder = dirname(program);
  for (const extra of ["lumenfold-raw-render", "lr-plugin"]) {
    if (existsSync(join(folder, extra))) cpSync(join(folder, extra), join(into, extra), { recursive: true });
  }
}
const installed = join(root, "app");
copyProgram(installed, "lumenfold_photographer");

// The new release: the same program behind a launcher that marks the start.
const release = join(root, "release");
copyProgram(release, "lumenfold_photographer.bin");
writeFileSync(
  join(release, "lumenfold_photographer"),
  '#!/bin/sh\necho "$$" > "$LF_UPDATE_MARKER"\nexec "$(dirname "$0")/lumenfold_photographer.bin" "$@"\n',
  { mode: 0o755 },
);
const archivePath = join(root, "release.zip");
const zipped = spawnSync("zip", ["-q", "-1", "-r", archivePath, "."], { cwd: release });
if (zipped.status !== 0) {
  console.error(`zip failed: ${zipped.stderr}`);
  process.exit(1);
}

let driver;
let session;
let feed;
let base;
const { wd, run, runAsync } = webDriverCalls(() => base, () => session);

const invoke = (operation) =>
  runAsync(
    "const done = arguments[arguments.length - 1];" +
      `window.__LUMENFOLD_IPC__.invoke(${JSON.stringify(operation)}).then(v => done({ value: v }), e => done({ error: e }));`,
  );

async function main() {
  feed = await serveUpdateFeed({ archive: readFileSync(archivePath), version: "0.14.0" });
  const env = {
    ...desktopEnv,
    LUMENFOLD_UPDATE_FEED_URL: feed.feedUrl,
    LUMENFOLD_UPDATE_PUBKEY: feed.pubkey,
    LF_UPDATE_MARKER: marker,
  };

  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = await startDriver(port, env);
  session = await openWindow(wd, join(installed, "lumenfold_photographer"));
  await waitFor("the page", () => runAsync("arguments[arguments.length - 1](!!window.__LUMENFOLD_IPC__ && !!document.querySelector('h1'));"));

  const checked = await invoke("shell:updater|check");
  check(
    "the check offers the feed's newer release",
    checked.value?.version === "0.14.0" && checked.value?.currentVersion === "0.13.0" && checked.value?.installLocationReadOnly === false,
    JSON.stringify(checked),
  );

  const install = await runAsync(
    "const done = arguments[arguments.length - 1]; const ipc = window.__LUMENFOLD_IPC__; const events = [];" +
      "ipc.listen('updater://download-progress', (e) => events.push(e.payload)).then(() =>" +
      " ipc.invoke('shell:updater|download_and_install')).then(v => done({ value: v, events }), e => done({ error: e, events }));",
  );
  const kinds = (install.events ?? []).map((e) => e.event);
  const size = readFileSync(archivePath).length;
  const received = (install.events ?? []).filter((e) => e.event === "Progress").reduce((n, e) => n + e.data.chunkLength, 0);
  check("the install succeeds", "value" in install && install.value === null, JSON.stringify(install.error ?? ""));
  check(
    "the download reports Started with its length, its chunks and Finished",
    kinds[0] === "Started" && install.events[0].data.contentLength === size && received === size && kinds.at(-1) === "Finished",
    JSON.stringify(kinds),
  );
  check(
    "the program's folder now holds the new release",
    readFileSync(join(installed, "lumenfold_photographer"), "utf8").startsWith("#!/bin/sh") &&
      existsSync(join(installed, "lumenfold_photographer.bin")),
  );

  // The program leaves its main loop and starts again in its place: the call
  // gets no answer, as the page goes with the process.
  // The driver may lose the page before it reads the script's result.
  await run("window.__LUMENFOLD_IPC__.invoke('shell:process|restart').catch(() => {}); return true;").catch(() => {});
  const pid = Number(await waitFor("the new release to start", () => existsSync(marker) && readFileSync(marker, "utf8").trim()));
  await sleep(500);
  let exe = "";
  try {
    exe = readlinkSync(`/proc/${pid}/exe`);
  } catch {
    exe = "";
  }
  check("the restarted program is the new release's, still running", exe === join(installed, "lumenfold_photographer.bin"), exe);
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    // it ended already
  }
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  if (feed) await feed.close();
  removeTree(root);
});
