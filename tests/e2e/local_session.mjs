// What the real-window runs against a local build's stand-ins share: the
// stand-ins on the build's ports (and the sign-in links they print), a launch
// of the program that hands its arguments over and ends, and signing in with
// the e-mailed link.
import { spawn } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { launch, waitFor } from "./webdriver.mjs";

const UI = resolve(dirname(fileURLToPath(import.meta.url)), "../../ui");

/**
 * The address of the photographer the stand-ins start with: a finished
 * profile, a school and engagements. Every other address signs in to an
 * account of its own that has just signed up.
 */
export const SEEDED_EMAIL = "ines@studio.example";

/** The arguments of a run against the local stand-ins; a run without them ends with its usage. */
export function localRunArguments(script) {
  const [program, servicePort, identityPort] = process.argv.slice(2);
  if (!program || !servicePort || !identityPort) {
    console.error(`usage: node ${script} <program> <service port> <identity port>`);
    process.exit(2);
  }
  return { program, servicePort, identityPort };
}

/** The stand-in face models the build of `program` wrote, as scripts/run serves them. */
export function standinModelsDir(program) {
  return resolve(dirname(program), "../standin-models");
}

/**
 * Starts the service and identity stand-ins; resolves with their process
 * once both listen. With `modelsDir` the service stand-in serves those face
 * models and lists them in its manifest. The process's `printedLinks` holds
 * each sign-in link it printed, as { email, link }.
 */
export function startStandins(servicePort, identityPort, modelsDir) {
  return new Promise((resolveReady, reject) => {
    const models = modelsDir === undefined ? [] : ["--models-dir", modelsDir];
    const child = spawn(
      join(UI, "node_modules/.bin/vite-node"),
      ["tests/standins/serve-local.ts", "--", "--service-port", servicePort, "--identity-port", identityPort, ...models],
      { cwd: UI, env: process.env, stdio: ["ignore", "pipe", "inherit"] },
    );
    let output = "";
    child.printedLinks = [];
    child.stdout.on("data", (d) => {
      output += d;
      child.printedLinks = [...output.matchAll(/^identity stand-in: sign-in link for (\S+): (\S+)$/gm)].map(([, email, link]) => ({ email, link }));
      if (output.includes("stand-ins ready:")) resolveReady(child);
    });
    child.on("exit", (code) => reject(new Error(`the stand-ins ended with ${code}: ${output}`)));
  });
}

export function stopStandins(child) {
  if (!child) return;
  child.removeAllListeners("exit");
  child.kill("SIGTERM");
}

/** The last sign-in link the stand-ins printed for `email`, once they have printed one. */
export function printedLink(standins, email) {
  return waitFor(`the sign-in link printed for ${email}`, () => standins.printedLinks.findLast((printed) => printed.email === email)?.link);
}

/** Types `email` into the sign-in page of the window behind `calls` and asks for a link. */
export async function requestLink({ calls, session, email }) {
  const { wd, run } = calls;
  const element = async (css) => Object.values(await wd("POST", `/session/${session()}/element`, { using: "css selector", value: css }))[0];
  await waitFor("the sign-in page", () => run("return !!document.querySelector('[data-testid=login-page] input[type=email]');"));
  const field = await element("[data-testid=login-page] input[type=email]");
  await wd("POST", `/session/${session()}/element/${field}/value`, { text: email });
  await wd("POST", `/session/${session()}/element/${await element("[data-testid=login-page] button[type=submit]")}/click`, {});
  await waitFor("the link-sent page", () => run("return !!document.querySelector('[data-testid=magic-link-sent-page]');"));
}

/**
 * Asks for a link for `email` in the window behind `calls`, reads the link
 * the identity stand-in mailed, and resolves with that link and the result of
 * a second launch that hands it to the running program.
 */
export async function signInByMail({ calls, session, identityPort, program, env, email }) {
  await requestLink({ calls, session, email });
  const mail = await (await fetch(`http://127.0.0.1:${identityPort}/__control/mail?email=${encodeURIComponent(email)}`)).json();
  const second = typeof mail.link === "string" ? await launch(program, [mail.link], env) : { code: null, output: "no link" };
  return { link: mail.link, mail, second };
}
