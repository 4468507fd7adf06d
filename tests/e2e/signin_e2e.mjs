// Signing in through the real window of a local build, against the loopback
// stand-ins of the service and the identity service on the build's ports:
// the seeded photographer's e-mailed link opened by a second launch ends
// signed in on the dashboard; a new address's link, as the stand-ins print
// it, opened with xdg-open through the desktop entry scripts/run writes, ends
// signed in on that account's onboarding; Google sign-in keeps its pending
// entry in the core, opens the authorize address in the desktop's browser (a
// stand-in registered as the http(s) handler in a private XDG folder), and
// the browser's deep link, handed to the desktop (gio), relaunches the
// program by a path with blanks in it and ends signed in on the new Google
// account's onboarding.
//
//   node signin_e2e.mjs <program> <service port> <identity port>   (under xvfb-run)
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { localRunArguments, printedLink, requestLink, SEEDED_EMAIL, signInByMail, startStandins, stopStandins } from "./local_session.mjs";
import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const { program, servicePort, identityPort } = localRunArguments("signin_e2e.mjs");
const HERE = dirname(fileURLToPath(import.meta.url));
const DESKTOP_ENTRY = resolve(HERE, "../../scripts/desktop-entry");

const { root, dirs, env: desktopEnv } = privateDesktop("lf-signin-e2e-");
const browserLog = join(root, "browser.log");

/** A link to the program at `path` under the run's folder, so the desktop starts it by that path. */
function programAt(...path) {
  const link = join(root, ...path);
  mkdirSync(dirname(link), { recursive: true });
  symlinkSync(resolve(program), link);
  return link;
}

/** Registers the program at `path` for lumenfold:// links in `dataHome`, with the entry scripts/run writes. */
function registerProgram(dataHome, path) {
  const applications = join(dataHome, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(join(applications, "lf-photographer.desktop"), execFileSync(DESKTOP_ENTRY, [path, "lumenfold"]));
}

// The desktop's handlers, in the private folders only: the stand-in browser
// for web addresses, the program for its own deep links.
const applications = join(dirs.XDG_DATA_HOME, "applications");
mkdirSync(applications, { recursive: true });
writeFileSync(
  join(applications, "lf-standin-browser.desktop"),
  "[Desktop Entry]\nType=Application\nName=Stand-in browser\n" +
    `Exec="${process.execPath}" "${join(HERE, "standin_browser.mjs")}" %u\n` +
    "Terminal=false\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
);
registerProgram(dirs.XDG_DATA_HOME, programAt("Lumenfold Photographer", "lumenfold photographer"));
const defaults =
  "[Default Applications]\nx-scheme-handler/http=lf-standin-browser.desktop\n" +
  "x-scheme-handler/https=lf-standin-browser.desktop\nx-scheme-handler/lumenfold=lf-photographer.desktop\n";
writeFileSync(join(dirs.XDG_CONFIG_HOME, "mimeapps.list"), defaults);

const env = { ...desktopEnv, LF_STANDIN_BROWSER_LOG: browserLog };
delete env.BROWSER;

// xdg-open outside a desktop environment, as on a plain Debian session: its
// own reading of the entry in a second private data folder. Its generic
// opener cannot start a program whose path has a blank, so this entry names
// the program by a plain path.
const xdgOpenData = join(root, "xdg-open", "data");
const xdgOpenConfig = join(root, "xdg-open", "config");
registerProgram(xdgOpenData, programAt("bin", "lumenfold_photographer"));
mkdirSync(xdgOpenConfig, { recursive: true });
writeFileSync(join(xdgOpenConfig, "mimeapps.list"), "[Default Applications]\nx-scheme-handler/lumenfold=lf-photographer.desktop\n");
const xdgOpenEnv = {
  ...env,
  XDG_DATA_HOME: xdgOpenData,
  XDG_CONFIG_HOME: xdgOpenConfig,
  // No session bus to find a desktop environment on.
  DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(root, "no-bus")}`,
};
for (const name of ["XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP"]) {
  delete xdgOpenEnv[name];
}

let standins;
let driver;
let session;
let base;
const calls = webDriverCalls(() => base, () => session);
const { wd, run, runAsync } = calls;

const pathname = () => run("return location.pathname;");
const signedInPage = () =>
  waitFor(
    "the signed-in dashboard",
    () => run("return location.pathname.startsWith('/dashboard') && document.querySelector('nav a[href=\"/dashboard/schools\"]') ? location.pathname : null;"),
    30000,
  );
// A new account: the onboarding's terms gate (no acceptance was staged for it on this computer).
const newAccountPage = () =>
  waitFor(
    "the new account's onboarding",
    () => run("return location.pathname === '/onboarding' && document.body.innerText.includes('Confirm the Terms of Service') ? location.pathname : null;"),
    30000,
  );
const signedInEmail = () =>
  run(
    "const k = Object.keys(localStorage).find((key) => key.endsWith('.idToken'));" +
      " return k ? JSON.parse(atob(localStorage.getItem(k).split('.')[1].replace(/-/g, '+').replace(/_/g, '/'))).email : null;",
  );
const signOut = async () => {
  await run("localStorage.clear(); location.assign('/login'); return true;");
  await waitFor("the sign-in page again", () => run("return !!document.querySelector('[data-testid=login-page]') && location.pathname === '/login';"));
};

async function main() {
  standins = await startStandins(servicePort, identityPort);
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = await startDriver(port, env);
  session = await openWindow(wd, program);
  const { mail, second } = await signInByMail({ calls, session: () => session, identityPort, program, env, email: SEEDED_EMAIL });
  check("the identity stand-in mailed a link of the build's scheme", typeof mail.link === "string" && mail.link.startsWith("lumenfold://auth/verify?"), JSON.stringify(mail));
  check("a second launch with the link hands it over and ends with status 0", second.code === 0, `${second.code}: ${second.output}`);
  const landed = await signedInPage().catch((error) => String(error));
  check("the link ends signed in on the dashboard", String(landed).startsWith("/dashboard"), landed);
  const bearer = await run(
    "const k = Object.keys(localStorage).find((key) => key.endsWith('.idToken')); return k ? localStorage.getItem(k).split('.').length : 0;",
  );
  check("the session is the identity client's stored one", bearer === 3, String(bearer));

  // Signed out again: the stored session goes, the page starts over.
  await signOut();

  // A new address: the link as the stand-ins print it, opened with xdg-open.
  const newEmail = "window@example.com";
  await requestLink({ calls, session: () => session, email: newEmail });
  const printed = await printedLink(standins, newEmail).catch((error) => String(error));
  check("the stand-ins print the new address's sign-in link", String(printed).startsWith("lumenfold://auth/verify?"), printed);
  const opened = spawnSync("xdg-open", [printed], { env: xdgOpenEnv, encoding: "utf8", timeout: 30000 });
  check("xdg-open starts the registered program with the link, which hands it over", opened.status === 0, `${opened.status}: ${opened.stderr}${opened.stdout}`);
  const newLanded = await newAccountPage().catch((error) => String(error));
  check("the link ends signed in on the new account's onboarding", newLanded === "/onboarding", newLanded);
  check("the session is the new address's", (await signedInEmail()) === newEmail);
  await signOut();

  // Google: the real pending store, the desktop's browser, the relaunch.
  const google = await waitFor("the Google button", () =>
    run("return [...document.querySelectorAll('[data-testid=login-page] button')].some((b) => b.textContent.includes('Continue with Google'));"),
  );
  check("the local build offers Google sign-in", google === true);
  await run("[...document.querySelectorAll('[data-testid=login-page] button')].find((b) => b.textContent.includes('Continue with Google')).click(); return true;");
  const googleLanded = await newAccountPage().catch((error) => String(error));
  const visits = existsSync(browserLog) ? readFileSync(browserLog, "utf8") : "";
  check(
    "the browser was opened on the authorize page and followed it to the service's callback page",
    visits.includes(`visit http://127.0.0.1:${identityPort}/oauth2/authorize`) &&
      visits.includes(`visit http://127.0.0.1:${servicePort}/desktop-auth/callback`) &&
      visits.includes("visit lumenfold://oauth/callback") &&
      visits.includes("handed over lumenfold: status 0"),
    visits,
  );
  check("the callback link ends signed in on the Google account's onboarding", googleLanded === "/onboarding", googleLanded);
  const who = await signedInEmail();
  check("the session is the Google account's", who === "google.photographer@example.com", String(who));
  const left = await runAsync(
    "const done = arguments[arguments.length - 1];" +
      "window.__LUMENFOLD_IPC__.invoke('pending_oauth_count', {}).then(v => done({ value: v }), e => done({ error: e }));",
  );
  check("the pending entry was taken from the core", left.value === 0, JSON.stringify(left));
  check("the page is the onboarding after the full load", (await pathname()) === "/onboarding");
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  stopStandins(standins);
  removeTree(root);
});
