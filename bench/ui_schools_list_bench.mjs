// Searching 2,000 schools of three contacts: the schools list's virtual
// window beside the same rows rendered in full, from the same page (one side
// per tab), in the same run. Keystrokes go into each side's search box (see
// SCENARIOS), each timed from its keydown to the frame that paints the rows
// answering it (the rows follow the box as a deferred update). For each
// kind of keystroke the report gives the ratio of the full list's median and
// total to the virtual list's (target: the virtual list at least 5× faster),
// with the longest task seen while typing into each (target: none over 50 ms
// for the virtual list).
//
//   node bench/ui_schools_list_bench.mjs [runs]
import { join } from "node:path";

import { measureSides, reportSides, root, servePage, watchLongTasks } from "./ui_bench_page.mjs";

const runs = Number(process.argv[2] ?? 3);
const served = await servePage(join(root, "bench/ui_schools_list/page.tsx"), { prefix: "lf-schools-bench-", bodyStyle: "margin:0" });
const { origin } = served;

// Two kinds of keystrokes: one letter typed into the empty box and erased
// again, each letter one that changes the rows shown (from none to 1,851 of
// the 2,000 schools: a letter every school holds would change nothing); and a
// query typed in full, narrowing step by step to one school, then erased.
const LETTERS = "bdfgjuvwyq";
const QUERY = "oak ridge elementary 1000";
const SCENARIOS = {
  letter: { keys: [...LETTERS].flatMap((letter) => [letter, "Backspace"]), narrowed: null },
  query: { keys: [...QUERY, ...[...QUERY].map(() => "Backspace")], narrowed: "1" },
};

async function typeInto(page, side, scenario) {
  const box = page.getByRole("searchbox", { name: side });
  await box.click();
  // One unmeasured keystroke pair first (a letter no school holds, then its
  // erasure), as the list is met in the program after other screens: the
  // page's first change of rows otherwise also compiles the code that makes
  // it (about 50–65 ms once, in a fresh page).
  for (const key of ["z", "Backspace"]) {
    await page.keyboard.press(key);
    await page.waitForTimeout(300);
  }
  await watchLongTasks(page);
  await page.evaluate(() => {
    const state = window.__bench;
    const box = document.querySelector("input[type=search]");
    document.addEventListener("keydown", () => (state.pending = performance.now()), true);
    window.__benchSettled = (text) => {
      const start = state.pending;
      if (start === undefined || text !== box.value) return;
      state.pending = undefined;
      requestAnimationFrame(() => setTimeout(() => state.latencies.push(performance.now() - start), 0));
    };
  });
  const count = () => page.locator(`[data-side="${side}"]`).getAttribute("data-count");
  const { keys, narrowed } = SCENARIOS[scenario];
  for (const [index, key] of keys.entries()) {
    await page.keyboard.press(key);
    // Each keystroke's rows are painted before the next, so none gives way.
    await page.waitForFunction((n) => window.__bench.latencies.length === n, index + 1, { polling: 5, timeout: 60000 });
    await page.waitForTimeout(index === keys.length / 2 - 1 ? 300 : 30);
    if (index === keys.length / 2 - 1 && narrowed !== null && (await count()) !== narrowed) throw new Error(`${side}: the query shows ${await count()} schools`);
  }
  await page.waitForTimeout(300);
  if ((await count()) !== "2000") throw new Error(`${side}: ${await count()} schools shown after erasing`);
  return page.evaluate(() => window.__bench);
}

const rows = await measureSides({ origin, runs, scenarios: Object.keys(SCENARIOS), rowTestId: "school-row", stepWord: "keystroke", measure: typeInto });
served.close();

console.log(`schools: 2000 of 3 contacts, runs: ${runs}`);
reportSides(
  rows,
  Object.entries(SCENARIOS).map(([name, { keys }]) => ({
    name,
    title: name === "letter" ? "one letter typed and erased" : `"${QUERY}" typed and erased`,
    steps: keys.length,
  })),
  { stepWord: "keystroke", virtualName: "virtual list" },
);
