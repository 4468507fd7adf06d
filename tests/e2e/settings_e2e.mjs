// The settings screen in the real window of a local build, against the
// loopback stand-ins on the build's ports: the photographer picks Lightroom
// Classic in the edit-bridge card, the empty folders take the real core's
// defaults, and saving writes edit-bridge-config.json in the program's data
// folder with every engagement under its display name; the plug-in block then
// shows the status the core reports for a fresh home (not installed).
//
//   node settings_e2e.mjs <program> <service port> <identity port>   (under xvfb-run)
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

import { localRunArguments, SEEDED_EMAIL, signInByMail, startStandins, stopStandins } from "./local_session.mjs";
import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const { program, servicePort, identityPort } = localRunArguments("settings_e2e.mjs");

// The stand-in's school and its engagement that is not removed.
const SCHOOL_NAME = "Maple Grove Elementary";
const ENGAGEMENT_ID = "c3a1f7e2-5d4b-4a6c-b8e9-0d1c2b3a4f5e";

const { root, dirs, env } = privateDesktop("lf-settings-e2e-");

let standins;
let driver;
let session;
let base;
const calls = webDriverCalls(() => base, () => session);
const { wd, run, clickButton } = calls;

const pageText = () => run("return document.body.innerText;");

/** The files named `name` anywhere under `dir`. */
function findFiles(dir, name) {
  const found = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...findFiles(path, name));
    else if (entry.name === name) found.push(path);
  }
  return found;
}

async function main() {
  standins = await startStandins(servicePort, identityPort);
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = await startDriver(port, env);
  session = await openWindow(wd, program);

  const { second } = await signInByMail({ calls, session: () => session, identityPort, program, env, email: SEEDED_EMAIL });
  check("the e-mailed link is handed to the running program", second.code === 0, `${second.code}: ${second.output}`);
  await waitFor("the dashboard", () => run("return location.pathname.startsWith('/dashboard');"), 30000);

  await run("location.assign('/dashboard/settings'); return true;");
  const onSettings = await waitFor(
    "the edit-bridge card",
    () => run("return !!document.querySelector('button[aria-label=\"Edit Edit Bridge\"]');"),
    30000,
  ).catch((error) => String(error));
  check("the settings page shows the edit-bridge card", onSettings === true, onSettings);
  await run("document.querySelector('button[aria-label=\"Edit Edit Bridge\"]').click(); return true;");
  await waitFor("the editor choice", () => run("return !!document.getElementById('edit-bridge-editor');"));
  await run(
    "const s = document.getElementById('edit-bridge-editor'); s.value = 'lightroom_classic';" +
      " s.dispatchEvent(new Event('change', { bubbles: true })); return true;",
  );
  const folders = await waitFor(
    "the default folders from the core",
    () =>
      run(
        "const o = document.getElementById('edit-bridge-outbox'), i = document.getElementById('edit-bridge-inbox');" +
          " return o && i && o.value && i.value ? { outbox: o.value, inbox: i.value } : null;",
      ),
    30000,
  ).catch((error) => String(error));
  check(
    "the empty folders take the core's defaults in the program's data folder",
    typeof folders === "object" && folders.outbox.startsWith(dirs.XDG_DATA_HOME) && folders.inbox.startsWith(dirs.XDG_DATA_HOME) && folders.outbox !== folders.inbox,
    JSON.stringify(folders),
  );
  check("the save button is there", await clickButton("Save"));

  const written = await waitFor(
    "edit-bridge-config.json",
    () => {
      const [file] = findFiles(dirs.XDG_DATA_HOME, "edit-bridge-config.json");
      return file === undefined ? null : { file, config: JSON.parse(readFileSync(file, "utf8")) };
    },
    30000,
  ).catch((error) => String(error));
  const config = typeof written === "object" ? written.config : {};
  check("saving writes edit-bridge-config.json through the real core", typeof written === "object", written);
  check(
    "the configuration holds the chosen folders",
    config.outboxPath === folders?.outbox && config.inboxPath === folders?.inbox,
    JSON.stringify(config),
  );
  const names = config.engagements ?? {};
  check(
    "every listed engagement is written under its display name (school and first picture day)",
    Object.keys(names).length === 1 && typeof names[ENGAGEMENT_ID]?.name === "string" && names[ENGAGEMENT_ID].name.startsWith(`${SCHOOL_NAME} — `) &&
      names[ENGAGEMENT_ID].name.length > SCHOOL_NAME.length + 3,
    JSON.stringify(names),
  );

  const plugin = await waitFor(
    "the plug-in block's status",
    async () => {
      const text = await pageText();
      return text.includes("Lightroom Classic plugin") && text.includes("The Lumenfold plugin isn't installed in Lightroom Classic yet.");
    },
    30000,
  ).catch(async (error) => `${error}\n${(await pageText()).slice(0, 600)}`);
  check("the plug-in block shows the real status of a fresh home: not installed", plugin === true, plugin);
  check("the plug-in block offers the install", await run("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Install Lightroom plugin');"));
  check("no bridge-configuration error is shown", !(await pageText()).includes("couldn't be written"));
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  stopStandins(standins);
  removeTree(root);
});
