// Onboarding in the real window of a local build, against the loopback
// stand-ins on the build's ports: a photographer whose business details are
// on file signs in with the e-mailed link and lands on the signature step; a
// typed signature is drawn by the web view in the signature family and sent
// as a cropped PNG; after the editor step, the model step asks the real core
// for free space and for the installed models, and shows where the install
// ended.
//
//   node onboarding_e2e.mjs <program> <service port> <identity port>   (under xvfb-run)
import { join } from "node:path";

import { localRunArguments, SEEDED_EMAIL, signInByMail, startStandins, stopStandins } from "./local_session.mjs";
import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const { program, servicePort, identityPort } = localRunArguments("onboarding_e2e.mjs");

const { root, env } = privateDesktop("lf-onboarding-e2e-");

const service = `http://127.0.0.1:${servicePort}`;
let standins;
let driver;
let programLog = "";
let session;
let base;
const calls = webDriverCalls(() => base, () => session);
const { wd, run, clickButton } = calls;

const element = async (css) => Object.values(await wd("POST", `/session/${session}/element`, { using: "css selector", value: css }))[0];
const pageText = () => run("return document.body.innerText;");

async function main() {
  standins = await startStandins(servicePort, identityPort);
  // Business details and signing authority on file; no signature, no editor, onboarding open.
  const seeded = await fetch(`${service}/__control/profile`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      signingAuthority: { name: "Ines Moreau", title: "Owner" },
      businessAddress: { street1: "1 Studio Way", city: "Springfield", state: "IL", postalCode: "62701" },
      onboardingCompletedAt: null,
    }),
  });
  check("the stand-in takes the starting profile", seeded.ok, String(seeded.status));

  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  // The program's log comes out of the WebDriver server's output.
  driver = await startDriver(port, env, (output) => {
    programLog += output;
  });
  session = await openWindow(wd, program);

  const { second } = await signInByMail({ calls, session: () => session, identityPort, program, env, email: SEEDED_EMAIL });
  check("the e-mailed link is handed to the running program", second.code === 0, `${second.code}: ${second.output}`);
  const onSignature = await waitFor(
    "the signature step",
    () => run("return location.pathname === '/onboarding' && document.body.innerText.includes('Adopt signature');"),
    30000,
  ).catch((error) => String(error));
  const where = async () => run("return location.pathname + ' | ' + document.body.innerText.slice(0, 400);");
  check("an unfinished onboarding opens at the signature step", onSignature === true, `${onSignature}: ${await where()}`);
  if (onSignature !== true) return;

  // The typed signature.
  const name = await element("input[autocomplete=name]");
  await wd("POST", `/session/${session}/element/${name}/value`, { text: "Ines Moreau" });
  await run(
    "[...document.querySelectorAll('label')].find((l) => l.textContent.includes('I have read and agree')).querySelector('input').click(); return true;",
  );
  check("the adopt button is there", await clickButton("Adopt signature"));
  const adopted = await waitFor(
    "the adopted signature at the stand-in",
    async () => {
      const answer = await (await fetch(`${service}/__control/signatures`)).json();
      return answer.data.length > 0 ? answer.data : null;
    },
    30000,
  ).catch((error) => String(error));
  const png = Array.isArray(adopted) ? adopted[0] : null;
  check(
    "the signature is sent as a PNG cropped from the 560×160 drawing",
    png !== null && png.width > 0 && png.height > 0 && png.width < 560 && png.height < 160,
    JSON.stringify(adopted),
  );
  // The family is in use when the name measures apart from the generic
  // families a missing face would fall back to.
  const widths = await run(
    "const c = document.createElement('canvas').getContext('2d');" +
      " return ['700 72px \"Caveat\", cursive', '700 72px cursive', '700 72px serif', '700 72px sans-serif', '700 72px monospace']" +
      ".map((font) => { c.font = font; return c.measureText('Ines Moreau').width; });",
  );
  const [caveat, ...fallbacks] = widths;
  check(
    "the web view drew it in the signature family, loaded from the page",
    caveat > 0 && fallbacks.every((width) => Math.abs(width - caveat) > 1),
    JSON.stringify(widths),
  );

  // The editor step, then the model step over the real core.
  const onEditor = await waitFor("the editor step", async () => (await pageText()).includes("Which editor do you use?"), 30000).catch(
    (error) => String(error),
  );
  check("adopting leads on to the editor step", onEditor === true, onEditor);
  await run(
    "[...document.querySelectorAll('label')].find((l) => l.textContent.includes('No third party editor')).querySelector('input').click(); return true;",
  );
  check("the editor step continues", await clickButton("Continue"));
  const ended = await waitFor(
    "the model step's outcome",
    async () => {
      const text = await pageText();
      return ["Setup didn't finish", "Workspace ready", "Not enough disk space", "Couldn't check free space"].find((t) => text.includes(t)) ?? null;
    },
    60000,
  ).catch((error) => String(error));
  check(
    "the model step ends in one of its outcomes (the stand-in's download address is unreachable from here)",
    ["Setup didn't finish", "Workspace ready", "Not enough disk space"].includes(ended),
    ended,
  );
  // The core logs each install it starts: only after the free-space check
  // passed and the model was not found installed does the step start one.
  check(
    "the model step asked the real core, which started the missing models' installs",
    ["centerface", "face_landmarker", "eye_state", "expression"].every((id) => programLog.includes(`starting model install: id=${id} `)),
    programLog.split("\n").filter((line) => line.includes("model")).join("\n"),
  );
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  stopStandins(standins);
  removeTree(root);
});
