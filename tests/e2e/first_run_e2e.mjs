// A new photographer's first run of a local build, in the real window against
// the loopback stand-ins on the build's ports, the service stand-in serving
// the build's stand-in face models as scripts/run does: a new address
// signing in with the e-mailed link to an account of its own, agreeing to the
// terms, the five onboarding steps, the face models installed by the real
// core from the stand-in, and the dashboard.
// The installed models' sidecars hold the digests of the served files.
//
//   node first_run_e2e.mjs <program> <service port> <identity port>   (under xvfb-run)
import { createHash } from "node:crypto";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { localRunArguments, signInByMail, standinModelsDir, startStandins, stopStandins } from "./local_session.mjs";
import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const { program, servicePort, identityPort } = localRunArguments("first_run_e2e.mjs");

const { root, dirs, env } = privateDesktop("lf-first-run-e2e-");
const modelsDir = standinModelsDir(program);
const installedDir = join(dirs.XDG_DATA_HOME, "com.lumenfold.photographer", "models");

let standins;
let driver;
let programLog = "";
let session;
let base;
const calls = webDriverCalls(() => base, () => session);
const { wd, run } = calls;

const pageText = () => run("return document.body.innerText;");
const where = () => run("return location.pathname + ' | ' + document.body.innerText.slice(0, 400);");
const sha256 = (data) => createHash("sha256").update(data).digest("hex");

// The form control a visible label names (its trailing required mark left
// out): the labelled input, or the control that names the label as its own.
const CONTROL_BY_LABEL =
  "const label = [...document.querySelectorAll('label')].find((l) => l.textContent.replace(/[\\s*]+$/, '').trim() === arguments[0]);" +
  " if (!label) return null;" +
  " const byId = label.htmlFor ? document.getElementById(label.htmlFor) : null;" +
  " if (byId && byId.getAttribute('aria-hidden') !== 'true') return byId;" +
  " return label.id ? document.querySelector('[role=combobox][aria-labelledby~=\"' + label.id + '\"]') : null;";

/**
 * Clicks `element` (a WebDriver reference) as the mouse does, so focus moves
 * and fields blur. A click that a closing menu's layer still intercepts is
 * tried again.
 */
const click = (element) =>
  waitFor("a click that lands", async () => {
    try {
      await wd("POST", `/session/${session}/element/${Object.values(element)[0]}/click`, {});
      return true;
    } catch (error) {
      if (String(error).includes("element click intercepted")) return false;
      throw error;
    }
  });

async function control(label) {
  const element = await run(CONTROL_BY_LABEL, label);
  if (!element) throw new Error(`no field "${label}": ${await where()}`);
  return element;
}

/** Types into the field labelled `label`, once the step showing it takes input. */
async function type(label, text) {
  await waitFor(`typing into "${label}"`, async () => {
    const element = await control(label);
    try {
      await wd("POST", `/session/${session}/element/${Object.values(element)[0]}/value`, { text });
      return true;
    } catch (error) {
      // The step's enter transition: the field is drawn but not focusable yet.
      if (String(error).includes("element not interactable")) return false;
      throw error;
    }
  });
}

/**
 * Picks `option` in the select labelled `label` and waits until the select
 * shows it: a click that met the list while it was still opening is made
 * again. (Other lists, such as the street's suggestions, may be open too.)
 */
async function choose(label, option) {
  let shown = "";
  await waitFor(`"${option}" chosen for "${label}"`, async () => {
    const select = await control(label);
    shown = await run(
      "const label = [...document.querySelectorAll('label')].find((l) => l.textContent.replace(/[\\s*]+$/, '').trim() === arguments[0]);" +
        " const box = label && label.id ? document.querySelector('[role=combobox][aria-labelledby~=\"' + label.id + '\"]') : null;" +
        " return box ? box.textContent : '';",
      label,
    );
    if (String(shown).includes(option)) return true;
    const picked = await run(
      "const o = [...document.querySelectorAll('[role=option]')].find((e) => e.textContent.trim() === arguments[0]);" +
        " if (!o) return false; o.click(); return true;",
      option,
    );
    if (!picked) await click(select);
    return false;
  }).catch((error) => {
    throw new Error(`${error.message} (the select shows "${shown}")`);
  });
}

async function clickText(selector, text) {
  const element = await waitFor(`"${text}"`, () =>
    run(
      "return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1] && !e.disabled && e.getAttribute('aria-disabled') !== 'true') ?? null;",
      selector,
      text,
    ),
  );
  await click(element);
}

async function tick(labelText) {
  await run(
    "const l = [...document.querySelectorAll('label')].find((e) => e.textContent.includes(arguments[0])); const box = l.querySelector('input');" +
      " if (!box.checked) box.click(); return true;",
    labelText,
  );
}

async function reached(what, text, timeoutMs = 30000) {
  const seen = await waitFor(what, async () => (await pageText()).includes(text), timeoutMs).catch((error) => String(error));
  check(`the run reaches ${what}`, seen === true, seen === true ? "" : `${seen}: ${await where()}`);
  return seen === true;
}

async function main() {
  check("the build wrote its stand-in models", existsSync(join(modelsDir, "models.json")), modelsDir);
  const served = JSON.parse(readFileSync(join(modelsDir, "models.json"), "utf8"));

  standins = await startStandins(servicePort, identityPort, modelsDir);

  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  // The program's log comes out of the WebDriver server's output.
  driver = await startDriver(port, env, (output) => {
    programLog += output;
  });
  session = await openWindow(wd, program);

  const { second } = await signInByMail({ calls, session: () => session, identityPort, program, env, email: "first-run@example.com" });
  check("the e-mailed link is handed to the running program", second.code === 0, `${second.code}: ${second.output}`);

  // The terms, recorded once with the account.
  if (!(await reached("the terms gate", "Confirm the Terms of Service"))) return;
  await tick("I have read and agree to the Terms of Service.");
  await clickText("button", "Agree and continue");

  // 1. Welcome.
  if (!(await reached("the welcome step", "Welcome to Lumenfold"))) return;
  await type("First name", "Ines");
  await type("Last name", "Moreau");
  await clickText("button", "Continue");

  // 2. The business, its address and who signs for it.
  if (!(await reached("the business step", "Set up your Lumenfold account"))) return;
  await type("Legal business name", "Moreau Portraits LLC");
  await type("Signing authority name", "Ines Moreau");
  await type("Signing authority title", "Owner");
  await type("Street address", "12 Elm St");
  await type("City", "Springfield");
  await choose("State", "Illinois");
  await type("ZIP code", "62701");
  await clickText("button", "Continue");

  // 3. The signature, typed in the signing authority's name.
  if (!(await reached("the signature step", "Signature for school contracts"))) return;
  await tick("I have read and agree to the statement above.");
  await clickText("button", "Adopt signature");

  // 4. No third-party editor.
  if (!(await reached("the editor step", "Which editor do you use?"))) return;
  await tick("No third party editor");
  await clickText("button", "Continue");

  // 5. The face models: the real core installs each from the stand-in, and
  // the finished onboarding opens the dashboard.
  const opened = await waitFor(
    "the dashboard after the model step",
    async () => {
      if ((await pageText()).includes("Setup didn't finish")) return "the model step failed";
      return run("return location.pathname === '/dashboard/scheduling' && !!document.querySelector('nav a[href=\"/dashboard/schools\"]');");
    },
    120000,
  ).catch((error) => String(error));
  check("the model step reaches ready and the dashboard opens", opened === true, `${opened}: ${await where()}`);
  check(
    "the real core installed every model from the stand-in",
    served.every(({ id }) => programLog.includes(`model install complete: id=${id} `)),
    programLog.split("\n").filter((line) => line.includes("model")).join("\n"),
  );

  // What a cull checks before it loads the models: each file against its sidecar.
  for (const { id, localFilename } of served) {
    const installed = join(installedDir, localFilename);
    const sidecar = `${installed}.sha256`;
    const ok = existsSync(installed) && existsSync(sidecar);
    const digest = ok ? sha256(readFileSync(installed)) : "";
    check(
      `${id}: the installed file verifies against its sidecar, and is the file the stand-in served`,
      ok && readFileSync(sidecar, "utf8") === digest && digest === sha256(readFileSync(join(modelsDir, localFilename))),
      ok ? digest : `${installed} or its sidecar is missing`,
    );
  }
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  stopStandins(standins);
  removeTree(root);
});
