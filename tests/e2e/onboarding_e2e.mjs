// Onboarding in the real window of a local build, against the loopback
// stand-ins on the build's ports: a photographer whose business details are
// on file signs in with the e-mailed link and lands on the signature step; a
// typed signature is drawn by the web view in the signature family and sent
// as a cropped PNG; after the editor step, the model step asks the real core
// for free space and for the installed models, and shows where the install
// ended.
//
//   node onboarding_e2e.mjs <program> <service port> <identity port>   (under xvfb-run)
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { signInByMail, startStandins, stopStandins } from "./local_session.mjs";
import { check, finish, freePort, waitFor, webDriverCalls } from "./webdriver.mjs";

const [program, servicePort, identityPort] = process.argv.slice(2);
if (!program || !servicePort || !identityPort) {
  console.error("usage: node onboarding_e2e.mjs <program> <service port> <identity port>");
  process.exit(2);
}

const root = mkdtempSync(join(tmpdir(), "lf-onboarding-e2e-"));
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

const service = `http://127.0.0.1:${servicePort}`;
let standins;
let driver;
let session;
let base;
const calls = webDriverCalls(() => base, () => session);
const { wd, run } = calls;

const element = async (css) => Object.values(await wd("POST", `/session/${session}/element`, { using: "css selector", value: css }))[0];
const pageText = () => run("return document.body.innerText;");
const clickButton = (text) =>
  run(
    "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === arguments[0] && !e.disabled);" +
      " if (b) b.click(); return !!b;",
    text,
  );

async function main() {
  standins = await startStandins(servicePort, identityPort);
  // Business details and signing authority on file; no signature, no editor, onboarding open.
  const seeded = await fetch(`${service}/__control/profile`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ signingAuthority: { name: "Ines Moreau", title: "Owner" }, onboardingCompletedAt: null }),
  });
  check("the stand-in takes the starting profile", seeded.ok, String(seeded.status));

  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "inherit", "inherit"] });
  await waitFor("the WebDriver server", async () => (await fetch(`${base}/status`)).ok);
  const created = await wd("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } } },
  });
  session = created.sessionId;

  const { second } = await signInByMail({ calls, session: () => session, identityPort, program, env, email: "onboarding@example.com" });
  check("the e-mailed link is handed to the running program", second.code === 0, `${second.code}: ${second.output}`);
  const onSignature = await waitFor(
    "the signature step",
    () => run("return location.pathname === '/onboarding' && document.body.innerText.includes('Adopt signature');"),
    30000,
  ).catch((error) => String(error));
  check("an unfinished onboarding opens at the signature step", onSignature === true, onSignature);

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
  const caveat = await run(
    "return [...document.fonts].some((f) => f.family.replace(/[\"']/g, '') === 'Caveat' && f.weight === '700' && f.status === 'loaded');",
  );
  check("the web view drew it with the signature family loaded", caveat === true, String(caveat));

  // The editor step, then the model step over the real core.
  const onEditor = await waitFor("the editor step", async () => (await pageText()).includes("Which editor do you use?"), 30000).catch(
    (error) => String(error),
  );
  check("adopting leads on to the editor step", onEditor === true, onEditor);
  const traced = await run(
    "const ipc = window.__LUMENFOLD_IPC__; window.__coreCalls = [];" +
      " const invoke = ipc.invoke.bind(ipc);" +
      " try { ipc.invoke = (command, args) => { window.__coreCalls.push(command); return invoke(command, args); }; } catch (e) { return false; }" +
      " return window.__LUMENFOLD_IPC__.invoke !== invoke;",
  );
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
  const asked = traced ? await run("return window.__coreCalls;") : [];
  check(
    "the model step asked the real core for free space and for each installed model",
    traced === true && asked.includes("check_model_install_disk_space") && asked.filter((c) => c === "is_model_installed").length === 4,
    `${traced} ${JSON.stringify(asked)}`,
  );
}

try {
  await main();
} catch (error) {
  check(String(error.stack ?? error), false);
} finally {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  if (driver) driver.kill("SIGTERM");
  stopStandins(standins);
  rmSync(root, { recursive: true, force: true });
}
finish();
