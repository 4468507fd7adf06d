// Signing in through the real window of a local build, against the loopback
// stand-ins of the service and the identity service on the build's ports:
// the seeded photographer's e-mailed link opened by a second launch ends
// signed in on the dashboard; Google sign-in keeps its pending entry in the
// core, opens the authorize address in the desktop's browser (a stand-in
// registered as the http(s) handler in a private XDG folder), and the
// browser's deep link, handed to the desktop, relaunches the program and ends
// signed in on the new Google account's onboarding.
//
//   node signin_e2e.mjs <program> <service port> <identity port>   (under xvfb-run)
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { localRunArguments, SEEDED_EMAIL, signInByMail, startStandins, stopStandins } from "./local_session.mjs";
import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const { program, servicePort, identityPort } = localRunArguments("signin_e2e.mjs");
const HERE = dirname(fileURLToPath(import.meta.url));

const { root, dirs, env: desktopEnv } = privateDesktop("lf-signin-e2e-");
const browserLog = join(root, "browser.log");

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
writeFileSync(
  join(applications, "lf-photographer.desktop"),
  `[Desktop Entry]\nType=Application\nName=Lumenfold Photographer\nExec="${resolve(program)}" %u\nTerminal=false\nMimeType=x-scheme-handler/lumenfold;\n`,
);
const defaults =
  "[Default Applications]\nx-scheme-handler/http=lf-standin-browser.desktop\n" +
  "x-scheme-handler/https=lf-standin-browser.desktop\nx-scheme-handler/lumenfold=lf-photographer.desktop\n";
writeFileSync(join(dirs.XDG_CONFIG_HOME, "mimeapps.list"), defaults);

const env = { ...desktopEnv, LF_STANDIN_BROWSER_LOG: browserLog };
delete env.BROWSER;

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
  await run("localStorage.clear(); location.assign('/login'); return true;");
  await waitFor("the sign-in page again", () => run("return !!document.querySelector('[data-testid=login-page]') && location.pathname === '/login';"));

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
  const who = await run(
    "const k = Object.keys(localStorage).find((key) => key.endsWith('.idToken'));" +
      " return k ? JSON.parse(atob(localStorage.getItem(k).split('.')[1].replace(/-/g, '+').replace(/_/g, '/'))).email : null;",
  );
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
