import { expect, test } from "./harness";

async function hidePage(page: import("@playwright/test").Page) {
  await page.evaluate(() => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    document.dispatchEvent(new Event("visibilitychange"));
  });
}

test("errors and crash reports of a hidden page reach the service anonymously", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
  consoleGuard.allow(/Failed to attach deep-link bridge|Crash captured|IMG_0042/);
  await installCore({ "shell:deep-link|get_current": { error: { code: "internal", message: "no links" } } });
  const bridgeFailed = page.waitForEvent("console", (m) => m.text().includes("Failed to attach deep-link bridge"));
  await page.goto(appUrl);
  await bridgeFailed;
  const crashed = page.waitForEvent("console", (m) => m.text().includes("Crash captured"));
  await page.evaluate(async () => {
    const probe = "/assets/crash-probe.js";
    const { crashLater } = await import(/* @vite-ignore */ probe);
    crashLater("Cannot open /Users/ann/Shoots/IMG_0042.CR3 for ann@example.org");
  });
  await crashed;
  await hidePage(page);

  await expect.poll(() => standin.state.logBatches.flatMap((b) => b.batch.records).length, { timeout: 10_000 }).toBe(2);
  const batches = standin.state.logBatches;
  expect(batches.every((b) => b.anonymous && b.authorization === undefined)).toBe(true);
  const { batch } = batches[0]!;
  expect(batch).toMatchObject({ source: "photographer-desktop", platform: "linux", appVersion: "0.13.0" });
  const [bridge, crash] = batches.flatMap((b) => b.batch.records);
  expect(bridge).toMatchObject({ level: "error", tag: "deep-link-bridge", message: "Failed to attach deep-link bridge" });
  expect(crash).toMatchObject({
    level: "error",
    tag: "crash",
    message: "Crash captured: Error",
    context: { errorName: "Error", component: "window", action: "window.error", route: "/login" },
  });
  expect(crash!.stack).toMatch(/^    at probe \(http:\/\/127\.0\.0\.1:\d+\/assets\/crash-probe\.js:3:11\)$/);
  expect(JSON.stringify(batches)).not.toMatch(/ann|IMG_0042/);
});

test("a warning of a visible page waits for the page to hide", async ({ page, appUrl, installCore, standin, consoleGuard }) => {
  consoleGuard.allow(/Failed to attach deep-link bridge/);
  await installCore({ "shell:deep-link|get_current": { error: { code: "internal", message: "no links" } } });
  const bridgeFailed = page.waitForEvent("console", (m) => m.text().includes("Failed to attach deep-link bridge"));
  await page.goto(appUrl);
  await bridgeFailed;
  await page.waitForTimeout(300);
  expect(standin.state.logBatches).toEqual([]);
  await hidePage(page);
  await expect.poll(() => standin.state.logBatches.length, { timeout: 10_000 }).toBe(1);
});
