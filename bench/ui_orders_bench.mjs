// Searching 3,000 orders and switching their tabs: the orders screen's
// virtual table beside the same rows rendered in full, from the same page
// (one side per tab), in the same run. Keystrokes go into each side's search
// box, each timed from its keydown to the frame that paints the rows
// answering it (the rows follow the box as a deferred update); tab changes
// are clicks, each timed from its pointerdown to the frame that paints the
// tab's rows. For each scenario the report gives the ratio of the full
// table's median and total to the virtual table's (target: the virtual table
// at least 5× faster), with the longest task seen in each (target: none over
// 50 ms for the virtual table).
//
//   node bench/ui_orders_bench.mjs [runs]
import { join } from "node:path";

import { measureSides, reportSides, root, servePage, watchLongTasks } from "./ui_bench_page.mjs";

const runs = Number(process.argv[2] ?? 3);
const served = await servePage(join(root, "bench/ui_orders/page.tsx"), { prefix: "lf-orders-bench-", bodyStyle: "margin:0" });
const { origin } = served;

// Three kinds of steps: one character typed into the empty box and erased
// again, each one that changes the rows shown (a character every order holds
// would change nothing); a parent's address typed in full, narrowing step by
// step from every order to one, then erased; and the tabs clicked through
// three times, each showing from 150 to 3,000 orders.
const LETTERS = "bcd0123459";
const QUERY = "parent2999@family";
const TABS = ["needsAction", "inProgress", "completed", "refundsDisputes", "all"];
const typed = (text) => [...text].map((key) => ({ key }));
const SCENARIOS = {
  letter: { steps: [...LETTERS].flatMap((key) => [{ key }, { key: "Backspace" }]), narrowed: null, title: "one character typed and erased" },
  query: { steps: typed(QUERY).concat([...QUERY].map(() => ({ key: "Backspace" }))), narrowed: "1", title: `"${QUERY}" typed and erased` },
  tabs: { steps: [0, 1, 2].flatMap(() => TABS.map((tab) => ({ tab }))), narrowed: null, title: "the tabs clicked through three times" },
};

async function run(page, side, scenario) {
  const box = page.getByRole("searchbox", { name: side });
  await box.click();
  // One unmeasured keystroke pair and tab change first, as the table is met
  // in the program after other screens: the page's first change of rows
  // otherwise also compiles the code that makes it.
  for (const key of ["z", "Backspace"]) {
    await page.keyboard.press(key);
    await page.waitForTimeout(300);
  }
  for (const tab of ["completed", "all"]) {
    await page.locator(`[role=tab][data-tab="${tab}"]`).click();
    await page.waitForTimeout(300);
  }
  await box.click();
  await watchLongTasks(page);
  await page.evaluate(() => {
    const state = window.__bench;
    const input = document.querySelector("input[type=search]");
    const start = () => (state.pending = performance.now());
    document.addEventListener("keydown", start, true);
    document.addEventListener("pointerdown", start, true);
    window.__benchSettled = (shown) => {
      const begun = state.pending;
      const tab = document.querySelector("[role=tab][aria-selected=true]")?.getAttribute("data-tab");
      if (begun === undefined || shown !== `${input.value}|${tab}`) return;
      state.pending = undefined;
      requestAnimationFrame(() => setTimeout(() => state.latencies.push(performance.now() - begun), 0));
    };
  });
  const count = () => page.locator(`[data-side="${side}"]`).getAttribute("data-count");
  const { steps, narrowed } = SCENARIOS[scenario];
  for (const [index, step] of steps.entries()) {
    if ("key" in step) await page.keyboard.press(step.key);
    else await page.locator(`[role=tab][data-tab="${step.tab}"]`).click();
    // Each step's rows are painted before the next, so none gives way.
    await page.waitForFunction((n) => window.__bench.latencies.length === n, index + 1, { polling: 5, timeout: 120000 });
    const middle = index === steps.length / 2 - 1;
    await page.waitForTimeout(middle ? 300 : 30);
    if (middle && narrowed !== null && (await count()) !== narrowed) throw new Error(`${side}: the query shows ${await count()} orders`);
  }
  await page.waitForTimeout(300);
  if ((await count()) !== "3000") throw new Error(`${side}: ${await count()} orders shown at the end`);
  return page.evaluate(() => window.__bench);
}

const rows = await measureSides({ origin, runs, scenarios: Object.keys(SCENARIOS), rowTestId: "order-row", stepWord: "step", measure: run });
served.close();

console.log(`orders: 3000, runs: ${runs}`);
reportSides(
  rows,
  Object.entries(SCENARIOS).map(([name, { steps, title }]) => ({ name, title, steps: steps.length })),
  { stepWord: "step", virtualName: "virtual table" },
);
