// Answers the program's real GTK file choosers with keystrokes (xdotool) on
// the virtual display of `env`.
import { spawnSync } from "node:child_process";

import { sleep, waitFor } from "./webdriver.mjs";

/** The environment a run with real choosers needs: no portal, no accessibility bus, settings in memory. */
export function dialogEnv(env) {
  return { ...env, GTK_USE_PORTAL: "0", NO_AT_BRIDGE: "1", GSETTINGS_BACKEND: "memory" };
}

function xdotool(env, ...args) {
  const done = spawnSync("xdotool", args, { env, encoding: "utf8", timeout: 10000 });
  if (done.status !== 0) throw new Error(`xdotool ${args.join(" ")}: ${done.stderr}`);
  return done.stdout.trim();
}

/** The ids of the windows shown now. */
export function visibleWindows(env) {
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", ".*"], { env, encoding: "utf8" });
  return found.status === 0 ? found.stdout.trim().split("\n") : [];
}

/**
 * Finds the dialog by its title (or, for the save dialog, which has none, as
 * the window that was not among `before`), focuses it and sends it keys
 * ({ key }) and text ({ type }).
 */
export async function answerDialog(env, title, keys, before = []) {
  const window = await waitFor(`the dialog "${title ?? "without a title"}"`, () => {
    if (title === null) return visibleWindows(env).find((id) => !before.includes(id)) ?? null;
    const found = spawnSync("xdotool", ["search", "--name", title], { env, encoding: "utf8" });
    return found.status === 0 ? found.stdout.trim().split("\n")[0] : null;
  });
  // The chooser takes keys once it has settled on its first folder.
  await sleep(1500);
  xdotool(env, "windowfocus", "--sync", window);
  for (const step of keys) {
    if (step.type !== undefined) xdotool(env, "type", "--delay", "15", step.type);
    else xdotool(env, "key", "--clearmodifiers", step.key);
    await sleep(500);
  }
}
