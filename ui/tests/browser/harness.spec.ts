import { STANDIN_TOKEN } from "../standins/fixtures";
import { expect, expectAccessible, layoutShift, test, watchLayoutShift } from "./harness";

test("the built interface starts in a plain browser without console errors, signed out on the sign-in page", async ({ page, appUrl }) => {
  await page.goto(appUrl);
  await expect(page.getByTestId("login-page")).toBeAttached();
  expect(new URL(page.url()).pathname).toBe("/login");
  await expect(page).toHaveTitle("Lumenfold");
  await expect(page.getByRole("status")).toHaveText("LOCAL");
  await expectAccessible(page, "start page");
});

test("the start page settles without layout shift, light and dark", async ({ page, appUrl }) => {
  await watchLayoutShift(page);
  for (const colorScheme of ["light", "dark"] as const) {
    await page.emulateMedia({ colorScheme });
    await page.goto(appUrl);
    await expect(page.getByRole("status")).toBeVisible();
    expect(await layoutShift(page)).toBeLessThanOrEqual(0.1);
    await expectAccessible(page, `start page ${colorScheme}`);
  }
});

test("the fake core answers the page and delivers events on demand", async ({ page, appUrl, installCore }) => {
  const core = await installCore();
  await page.goto(appUrl);
  await expect.poll(() => core.calls("shell:deep-link|get_current")).toHaveLength(1);
  expect(await core.calls("shell:event|listen")).toContainEqual({
    command: "shell:event|listen",
    args: { event: "deep-link://new-url" },
  });
  await expect(page.getByTestId("login-page")).toBeAttached();
  expect(await core.emit("deep-link://new-url", ["lumenfold://auth/verify?token=t0k&email=a%40b.example"])).toBe(1);
  await expect.poll(() => new URL(page.url()).pathname).toBe("/auth/verify");
});

test("a scripted rejection reaches the page as the core's error value", async ({ page, appUrl, installCore, consoleGuard }) => {
  consoleGuard.allow(/Failed to attach deep-link bridge/);
  await installCore({ "shell:deep-link|get_current": { error: { code: "internal", message: "boom" } } });
  const logged = page.waitForEvent("console", (m) => m.text().includes("Failed to attach deep-link bridge"));
  await page.goto(appUrl);
  await logged;
  await expect(page.getByTestId("login-page")).toBeAttached();
});

test("the page reaches the stand-in across origins and reads its request id", async ({ page, appUrl, standin }) => {
  await page.goto(appUrl);
  const base = `http://127.0.0.1:${process.env.LF_STANDIN_PORT}`;
  standin.fault("GET", "/api/me/preferences", { status: 503, requestId: "edge-9", envelope: { code: "INTERNAL_ERROR", message: "down" } });
  const answer = await page.evaluate(
    async ([url, token]) => {
      const response = await fetch(`${url}/api/me/preferences`, { headers: { Authorization: `Bearer ${token}` } });
      return { status: response.status, requestId: response.headers.get("x-request-id") };
    },
    [base, STANDIN_TOKEN] as const,
  );
  expect(answer).toEqual({ status: 503, requestId: "edge-9" });
  expect(standin.requests.filter((r) => r.method === "GET")).toHaveLength(1);

  standin.fault("GET", "/api/me/preferences", { drop: true });
  const dropped = await page.evaluate(async (url) => {
    try {
      await fetch(`${url}/api/me/preferences`);
      return "answered";
    } catch (error) {
      return (error as Error).name;
    }
  }, base);
  expect(dropped).toBe("TypeError");
});
