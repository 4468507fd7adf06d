// Answers the program's real GTK file choosers with keystrokes: the page asks
// for a folder and for a place to save a CSV, xdotool types the answers into
// the dialogs, and the page gets the paths back.
//
//   node chooser_e2e.mjs <program>        (needs a display: run under xvfb-run)
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { answerDialog as answerDialogOn, dialogEnv, visibleWindows as visibleWindowsOn } from "./gtk_dialogs.mjs";
import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const program = process.argv[2];
if (!program) {
  console.error("usage: node chooser_e2e.mjs <program>");
  process.exit(2);
}

const { root, env: desktopEnv } = privateDesktop("lf-chooser-");
const picked = join(root, "card folder");
mkdirSync(picked);
writeFileSync(join(picked, "IMG_0001.JPG"), "not really a photo");
const env = dialogEnv(desktopEnv);

let driver;
let session;
let base;
const { wd, run } = webDriverCalls(() => base, () => session);
const invoke = (command, args) =>
  wd("POST", `/session/${session}/execute/async`, {
    script:
      "const done = arguments[arguments.length - 1];" +
      "window.__LUMENFOLD_IPC__.invoke(arguments[0], arguments[1]).then(v => done({ value: v }), e => done({ error: e }));",
    args: [command, args],
  }).catch((error) => ({ driverError: String(error) }));

const visibleWindows = () => visibleWindowsOn(env);
const answerDialog = (title, keys, before) => answerDialogOn(env, title, keys, before);

async function main() {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = await startDriver(port, env);
  session = await openWindow(wd, program, { timeouts: { script: 60000 } });
  await waitFor("the page", () => run("return !!window.__LUMENFOLD_IPC__ && !!document.querySelector('h1');"));

  // A folder: a "/" opens the location field, the rest of the path follows
  // once it is there (with a final "/" and a Tab, so that no completion is
  // pending), and Return chooses the folder.
  const folderTitle = "Lumenfold e2e choose a card";
  const folder = invoke("pick_folder", { title: folderTitle });
  await answerDialog(folderTitle, [{ type: "/" }, { type: `${picked.slice(1)}/` }, { key: "Tab" }, { key: "Return" }]);
  const chosen = await folder;
  check("pick_folder answers with the folder typed into the real chooser", chosen.value === picked, JSON.stringify(chosen));

  const scanned = await invoke("scan_directory", { path: picked });
  check(
    "the picked folder is an allowed root afterwards",
    scanned.value?.files?.[0]?.name === "IMG_0001.JPG",
    JSON.stringify(scanned),
  );

  // A save: the name typed without an extension gets ".csv".
  const before = visibleWindows();
  const saving = invoke("save_text_to_disk", { contents: "a,b\n1,2\n", suggestedFilename: "earnings", extension: "csv" });
  await answerDialog(null, [{ key: "ctrl+a" }, { type: join(picked, "export") }, { key: "Tab" }, { key: "Return" }], before);
  const saved = await saving;
  const expected = join(picked, "export.csv");
  check(
    "save_text_to_disk writes where the real save dialog was told",
    saved.value?.status === "saved" && saved.value.path === expected && existsSync(expected) &&
      readFileSync(expected, "utf8") === "a,b\n1,2\n",
    JSON.stringify(saved),
  );

  // Cancelling with Escape answers null.
  const cancelTitle = "Lumenfold e2e cancel me";
  const cancelled = invoke("pick_folder", { title: cancelTitle });
  await answerDialog(cancelTitle, [{ key: "Escape" }]);
  check("a cancelled chooser answers null", (await cancelled).value === null, JSON.stringify(await cancelled));
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  removeTree(root);
});
