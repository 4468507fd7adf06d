#!/usr/bin/env node
// A stand-in for the system web browser, registered as the desktop's http(s)
// handler by the real-window runs: it loads the address it is given, follows
// the service's redirects like a browser, and hands the first address of
// another scheme (the application's deep link) to the desktop, which starts
// the program with it. Each address it sees is appended to the file named by
// LF_STANDIN_BROWSER_LOG, one per line.
//   node standin_browser.mjs URL
import { spawnSync } from "node:child_process";
import { appendFileSync } from "node:fs";

const MAX_REDIRECTS = 10;
const log = (line) => {
  if (process.env.LF_STANDIN_BROWSER_LOG) appendFileSync(process.env.LF_STANDIN_BROWSER_LOG, `${line}\n`);
};

let address = process.argv[2] ?? "";
try {
  for (let hop = 0; hop <= MAX_REDIRECTS; hop++) {
    const url = new URL(address);
    log(`visit ${url.protocol}//${url.host}${url.pathname}`);
    if (url.protocol !== "http:" && url.protocol !== "https:") {
      // Not for a browser: the desktop opens it with its own handler.
      const opened = spawnSync("gio", ["open", address], { stdio: "inherit" });
      log(`handed over ${url.protocol} status ${opened.status}`);
      process.exit(opened.status ?? 1);
    }
    const answer = await fetch(address, { redirect: "manual" });
    const next = answer.headers.get("location");
    if (answer.status < 300 || answer.status >= 400 || next === null) {
      log(`page ${answer.status}`);
      process.exit(0);
    }
    address = new URL(next, address).toString();
  }
  log("too many redirects");
  process.exit(1);
} catch (error) {
  log(`failed ${error}`);
  process.exit(1);
}
