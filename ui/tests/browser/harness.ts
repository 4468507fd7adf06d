/// <reference types="node" />
// The fixtures every browser test uses: the service stand-in on its loopback
// port (fresh state for each test), the fake core, a console guard that
// fails a test on any console error or uncaught exception, and the
// accessibility check.
import AxeBuilder from "@axe-core/playwright";
import { test as base, expect, type Page } from "@playwright/test";

import { createServiceStandin, type ServiceStandin } from "../standins/service";
import { FakeCore, type ScriptedAnswer } from "./fake-core";

export { expect };

export interface ConsoleGuard {
  /** Lets console errors matching `pattern` pass, for a test that provokes them. */
  allow(pattern: RegExp): void;
}

interface TestFixtures {
  standin: ServiceStandin;
  appUrl: string;
  consoleGuard: ConsoleGuard;
  /** Puts the fake core into the page; call before the first navigation. */
  installCore(answers?: Record<string, ScriptedAnswer>): Promise<FakeCore>;
}

interface WorkerFixtures {
  standinServer: { standin: ServiceStandin; url: string };
}

export const test = base.extend<TestFixtures, WorkerFixtures>({
  standinServer: [
    async ({}, use) => {
      const standin = createServiceStandin();
      const server = await standin.listen(Number(process.env.LF_STANDIN_PORT));
      await use({ standin, url: server.url });
      await server.close();
    },
    { scope: "worker" },
  ],
  standin: async ({ standinServer }, use) => {
    standinServer.standin.reset();
    await use(standinServer.standin);
  },
  appUrl: async ({}, use) => {
    const url = process.env.LF_APP_URL;
    if (url === undefined) throw new Error("the built interface is not served (global setup did not run)");
    await use(url);
  },
  installCore: async ({ page }, use) => {
    await use((answers) => FakeCore.install(page, answers));
  },
  consoleGuard: [
    async ({ page, standinServer }, use) => {
      const allowed: RegExp[] = [];
      const errors: string[] = [];
      page.on("console", (message) => {
        if (message.type() !== "error") return;
        const text = message.text();
        // Chromium reports every failed answer of the stand-in itself; the
        // faults a test sets are its own doing. A failed load of anything
        // else (a missing chunk, a font) still fails the test.
        if (text.startsWith("Failed to load resource") && message.location().url.startsWith(standinServer.url)) return;
        if (!allowed.some((pattern) => pattern.test(text))) errors.push(`console error: ${text}`);
      });
      page.on("pageerror", (error) => {
        const text = `${error.name}: ${error.message}`;
        if (!allowed.some((pattern) => pattern.test(text))) errors.push(`uncaught: ${text}`);
      });
      await use({ allow: (pattern) => allowed.push(pattern) });
      expect(errors, "the page wrote errors to its console").toEqual([]);
    },
    { auto: true },
  ],
});

/**
 * Starts counting layout shifts in every document the page loads; call
 * before the first navigation, read with `layoutShift`.
 */
export async function watchLayoutShift(page: Page): Promise<void> {
  await page.addInitScript(() => {
    const state = window as unknown as { __LF_LAYOUT_SHIFT__: number };
    state.__LF_LAYOUT_SHIFT__ = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries() as Array<PerformanceEntry & { value: number; hadRecentInput: boolean }>) {
        if (!entry.hadRecentInput) state.__LF_LAYOUT_SHIFT__ += entry.value;
      }
    }).observe({ type: "layout-shift", buffered: true });
  });
}

/** The page's cumulative layout shift so far; screens keep it at 0.1 or below when data arrives. */
export async function layoutShift(page: Page): Promise<number> {
  return page.evaluate(() => (window as unknown as { __LF_LAYOUT_SHIFT__?: number }).__LF_LAYOUT_SHIFT__ ?? 0);
}

/**
 * Runs axe over the page: a critical or serious finding fails the test;
 * colour contrast is reported, not judged (the theme fixes the colours).
 */
export async function expectAccessible(page: Page, label: string): Promise<void> {
  const results = await new AxeBuilder({ page }).analyze();
  const contrast = results.violations.filter((v) => v.id === "color-contrast");
  if (contrast.length > 0) {
    await test.info().attach(`contrast-${label}`, {
      body: JSON.stringify(contrast.map((v) => v.nodes.map((n) => n.target)), null, 2),
      contentType: "application/json",
    });
  }
  const blocking = results.violations
    .filter((v) => v.id !== "color-contrast" && (v.impact === "critical" || v.impact === "serious"))
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).join(", ")})`);
  expect(blocking, `accessibility findings in ${label}`).toEqual([]);
}

/** Loads of the page from now on start in `language` and `theme`, the choices a returning user has stored. */
export async function startIn(page: Page, language: string, theme: string): Promise<void> {
  await page.addInitScript(
    ([lang, mode]) => {
      localStorage.setItem("lumenfold-photographer-lang", lang);
      localStorage.setItem("lumenfold-theme-mode", mode);
    },
    [language, theme] as const,
  );
}
