/// <reference types="node" />
// Builds the interface once for the browser tests, pointed at the service
// stand-in's loopback port, and serves the built files from 127.0.0.1 (a
// page from a data: or file: URL could not reach loopback servers).
import { serve } from "@hono/node-server";
import { serveStatic } from "@hono/node-server/serve-static";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Hono } from "hono";

import { STANDIN_CLIENT_ID, STANDIN_POOL_ID } from "../standins/fixtures";

const UI_ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => done(typeof address === "object" && address !== null ? address.port : 0));
    });
  });
}

export default async function globalSetup(): Promise<() => Promise<void>> {
  const standinPort = await freePort();
  const outDir = mkdtempSync(join(tmpdir(), "lf-ui-browser-"));
  execFileSync(join(UI_ROOT, "node_modules/.bin/vite"), ["build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: UI_ROOT,
    stdio: "inherit",
    env: {
      ...process.env,
      APP_ENV: "local",
      API_URL: `http://127.0.0.1:${standinPort}`,
      PHOTOGRAPHER_USER_POOL_ID: STANDIN_POOL_ID,
      PHOTOGRAPHER_USER_POOL_CLIENT_ID: STANDIN_CLIENT_ID,
    },
  });

  // The test-only showcase of the base components, beside the application.
  execFileSync(
    join(UI_ROOT, "node_modules/.bin/vite"),
    ["build", "--config", join(UI_ROOT, "tests/showcase/vite.config.ts"), "--outDir", join(outDir, "showcase"), "--logLevel", "warn"],
    { cwd: UI_ROOT, stdio: "inherit" },
  );

  // A script of the page's own origin that throws on request: crash reports
  // of browser tests then carry frames of a served script, as the
  // application's own would.
  writeFileSync(
    join(outDir, "assets", "crash-probe.js"),
    "export function crashLater(message) {\n  setTimeout(function probe() {\n    throw new Error(message);\n  }, 0);\n}\n",
  );

  const app = new Hono();
  // serveStatic resolves its root against the working directory.
  const root = relative(process.cwd(), outDir) || ".";
  app.use("*", serveStatic({ root }));
  app.get("*", serveStatic({ root, path: "index.html" }));
  const server = await new Promise<ReturnType<typeof serve>>((done) => {
    const s = serve({ fetch: app.fetch, port: 0, hostname: "127.0.0.1" }, (info) => {
      process.env.LF_APP_URL = `http://127.0.0.1:${info.port}`;
      done(s);
    });
  });
  process.env.LF_STANDIN_PORT = String(standinPort);

  // The test-only page of the sign-in screens, at the root of an origin of
  // its own (its screens load "/login" and "/" in full).
  const signinDir = join(outDir, "signin-harness");
  execFileSync(
    join(UI_ROOT, "node_modules/.bin/vite"),
    ["build", "--config", join(UI_ROOT, "tests/signin-harness/vite.config.ts"), "--outDir", signinDir, "--logLevel", "warn"],
    { cwd: UI_ROOT, stdio: "inherit" },
  );
  const signinApp = new Hono();
  const signinRoot = relative(process.cwd(), signinDir) || ".";
  signinApp.use("*", serveStatic({ root: signinRoot }));
  signinApp.get("*", serveStatic({ root: signinRoot, path: "index.html" }));
  const signinServer = await new Promise<ReturnType<typeof serve>>((done) => {
    const s = serve({ fetch: signinApp.fetch, port: 0, hostname: "127.0.0.1" }, (info) => {
      process.env.LF_SIGNIN_URL = `http://127.0.0.1:${info.port}`;
      done(s);
    });
  });

  return async () => {
    await new Promise<void>((done) => server.close(() => done()));
    await new Promise<void>((done) => signinServer.close(() => done()));
    rmSync(outDir, { recursive: true, force: true });
  };
}
