// The earnings screen's CSV download in the real window of a local build,
// against the loopback stand-ins on the build's ports: after signing in with
// the e-mailed link, "Download CSV" fetches the stand-in's statement and the
// real core's GTK save dialog, answered with keystrokes, decides where it
// goes. A name typed without an extension gets ".csv"; one typed with it is
// kept as it is.
//
//   node earnings_e2e.mjs <program> <service port> <identity port>   (under xvfb-run)
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { answerDialog, dialogEnv, visibleWindows } from "./gtk_dialogs.mjs";
import { localRunArguments, SEEDED_EMAIL, signInByMail, startStandins, stopStandins } from "./local_session.mjs";
import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const { program, servicePort, identityPort } = localRunArguments("earnings_e2e.mjs");

const { root, env: desktopEnv } = privateDesktop("lf-earnings-e2e-");
const env = dialogEnv(desktopEnv);
const exports = join(root, "tax exports");
mkdirSync(exports);

const service = `http://127.0.0.1:${servicePort}`;
// The screen opens on the newest statement year: this one, from 2026 on.
const year = Math.max(new Date().getUTCFullYear(), 2026);

let standins;
let driver;
let session;
let base;
const calls = webDriverCalls(() => base, () => session);
const { wd, run, clickButton } = calls;

const downloadReady = () =>
  run("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Download CSV' && !b.disabled);");

/** Downloads the statement and types `typed` as the file's place into the save dialog. */
async function download(typed) {
  await waitFor("Download CSV to be enabled", downloadReady, 30000);
  const before = visibleWindows(env);
  check(`"Download CSV" is pressed for ${typed}`, await clickButton("Download CSV"));
  await answerDialog(env, null, [{ key: "ctrl+a" }, { type: typed }, { key: "Tab" }, { key: "Return" }], before);
}

async function main() {
  standins = await startStandins(servicePort, identityPort);
  const answer = await fetch(`${service}/__control/earnings-statement.csv?year=${year}`);
  const expected = await answer.text();
  check("the stand-in serves the year's CSV", answer.ok && expected.startsWith("period,"), `${answer.status} ${expected.slice(0, 80)}`);

  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = await startDriver(port, env);
  session = await openWindow(wd, program);

  const { second } = await signInByMail({ calls, session: () => session, identityPort, program, env, email: SEEDED_EMAIL });
  check("the e-mailed link is handed to the running program", second.code === 0, `${second.code}: ${second.output}`);
  await waitFor("the dashboard", () => run("return location.pathname.startsWith('/dashboard');"), 30000);
  await run("location.assign('/dashboard/earnings'); return true;");
  const shown = await waitFor(
    "the year's statement",
    () =>
      run(
        "const h = document.querySelector('h1'), y = document.querySelector('[role=combobox]');" +
          " return h?.textContent === 'Earnings & Taxes' && y?.textContent === arguments[0] ? true : null;",
        `${year}`,
      ),
    30000,
  ).catch((error) => String(error));
  check("the earnings screen shows the newest year", shown === true, shown);

  // A name without an extension: the core appends ".csv".
  await download(join(exports, "statement"));
  const saved = join(exports, "statement.csv");
  const toast = await waitFor("the saved toast", () => run("return document.body.innerText.includes('Statement saved') || null;"), 30000).catch(
    (error) => String(error),
  );
  check("the page says the statement was saved", toast === true, toast);
  check("the file takes the typed name with .csv appended", existsSync(saved) && !existsSync(join(exports, "statement")), saved);
  check("the file holds the stand-in's CSV", existsSync(saved) && readFileSync(saved, "utf8") === expected);

  // A name typed with the extension keeps it once.
  await download(join(exports, "statement-copy.csv"));
  const copy = join(exports, "statement-copy.csv");
  const written = await waitFor("the second file", () => existsSync(copy) || null, 30000).catch((error) => String(error));
  check("a name typed with .csv is kept as it is", written === true && !existsSync(`${copy}.csv`), String(written));
  check("the second file holds the stand-in's CSV", existsSync(copy) && readFileSync(copy, "utf8") === expected);
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  stopStandins(standins);
  removeTree(root);
});
