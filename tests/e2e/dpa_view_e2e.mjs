// The signed agreement's view in the real window of a local build, against
// the loopback stand-ins on the build's ports: the stand-in holds a signed
// agreement for its school; after signing in with the e-mailed link the
// school page's "View signed DPA" opens the dialog, which either frames the
// stand-in's PDF (the page's security policy lets the frame load, and the web
// view shows the document) or says the PDF is unavailable, never an empty
// frame, and keeps the download.
//
//   node dpa_view_e2e.mjs <program> <service port> <identity port>   (under xvfb-run)

import { localRunArguments, SEEDED_EMAIL, signInByMail, startStandins, stopStandins } from "./local_session.mjs";
import { check, closeWindow, freePort, openWindow, privateDesktop, removeTree, runAndFinish, startDriver, waitFor, webDriverCalls } from "./webdriver.mjs";

const { program, servicePort, identityPort } = localRunArguments("dpa_view_e2e.mjs");

const { root, env } = privateDesktop("lf-dpa-view-e2e-");

const service = `http://127.0.0.1:${servicePort}`;
const UNAVAILABLE = "The signed PDF isn't available for this DPA.";
let standins;
let driver;
let session;
let base;
const calls = webDriverCalls(() => base, () => session);
const { wd, run, clickButton } = calls;


async function main() {
  standins = await startStandins(servicePort, identityPort);
  const seeded = await fetch(`${service}/__control/dpas/signed`, { method: "POST", headers: { "content-type": "application/json" }, body: "{}" });
  check("the stand-in holds a signed agreement for its school", seeded.status === 201, String(seeded.status));
  const { schoolId } = (await seeded.json()).data;

  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = await startDriver(port, env);
  session = await openWindow(wd, program);

  const { second } = await signInByMail({ calls, session: () => session, identityPort, program, env, email: SEEDED_EMAIL });
  check("the e-mailed link is handed to the running program", second.code === 0, `${second.code}: ${second.output}`);
  await waitFor(
    "the workspace",
    () => run("const a = document.querySelector('nav a[href=\"/dashboard/schools\"]'); if (a) a.click(); return !!a;"),
    30000,
  );
  await waitFor("the schools list", () =>
    run("const row = document.querySelector('[data-testid=school-row] button'); if (row) row.click(); return !!row;"),
  );
  const opened = await waitFor(
    "the school page's signed agreement",
    () => run("return location.pathname.endsWith(arguments[0]) && !!document.querySelector('[data-testid=dpa-active]');", schoolId),
    30000,
  ).catch((error) => String(error));
  check("the school page shows the signed agreement", opened === true, opened);

  // Frames the page's policy refuses are reported to the page.
  await run(
    "window.__refusedFrames = []; document.addEventListener('securitypolicyviolation', (e) => window.__refusedFrames.push(e.effectiveDirective + ' ' + e.blockedURI)); return true;",
  );
  await run("[...document.querySelectorAll('[data-testid=dpa-active] button')].find((b) => b.textContent.trim() === 'View signed DPA').click(); return true;");
  const shown = await waitFor(
    "the document or the unavailable text",
    () =>
      run(
        "const d = document.querySelector('[role=dialog]'); if (!d) return null;" +
          " if (d.querySelector('iframe[title=\"Signed DPA document preview\"]')) return 'frame';" +
          " return d.innerText.includes(arguments[0]) ? 'unavailable' : null;",
        UNAVAILABLE,
      ),
    30000,
  ).catch((error) => String(error));
  const viewer = await run("return navigator.pdfViewerEnabled;");
  console.log(`# the web view's PDF viewer: ${viewer}; the dialog shows: ${shown}`);
  check("the dialog shows the document frame or the unavailable text", shown === "frame" || shown === "unavailable", shown);
  check("the dialog's choice follows the web view's PDF viewer", (shown === "frame") === (viewer !== false), `${viewer} ${shown}`);

  if (shown === "frame") {
    const frame = await run("return document.querySelector('[role=dialog] iframe');");
    const src = await run("return document.querySelector('[role=dialog] iframe').src;");
    check("the frame holds the stand-in's signed document", src.startsWith(`${service}/__files/`) && src.endsWith("#toolbar=1&navpanes=0"), src);
    await new Promise((r) => setTimeout(r, 1500));
    const refused = await run("return window.__refusedFrames;");
    check("the page's policy lets the frame load", refused.length === 0, JSON.stringify(refused));
    // Inside the frame: the web view's PDF viewer, drawing the stand-in's page.
    await wd("POST", `/session/${session}/frame`, { id: frame });
    const inside = await waitFor(
      "the document in the frame",
      () => run("return document.contentType === 'application/pdf' || document.body?.innerText.includes('Signed DPA - stand-in') ? document.contentType + ' ' + (document.body?.innerText ?? '').slice(0, 200) : null;"),
      15000,
    ).catch((error) => String(error));
    await wd("POST", `/session/${session}/frame/parent`, {});
    console.log(`# in the frame: ${inside}`);
    check("the frame shows the PDF, not an empty page", !inside.startsWith("timed out"), inside);
  }

  const download = await run(
    "return [...document.querySelectorAll('[role=dialog] button')].some((b) => b.textContent.trim() === 'Download Signed DPA' && !b.disabled);",
  );
  check("the dialog keeps the download", download === true, String(download));
  check("the dialog closes", await clickButton("Close"));
}

await runAndFinish(main, async () => {
  await closeWindow(wd, session, driver);
  stopStandins(standins);
  removeTree(root);
});
