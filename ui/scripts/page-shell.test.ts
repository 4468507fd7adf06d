// @vitest-environment node
import type { OutputAsset, RollupOutput } from "rollup";
import { build } from "vite";
import { describe, expect, it } from "vitest";

import sourcePage from "../apps/photographer/index.html?raw";
import { loadFactor } from "../tests/support/load-factor";
import { PageShapeError, rewritePage, type PageEntry } from "./page-shell";

const ENTRY: PageEntry = { fileName: "assets/index-a.js", imports: ["assets/react-b.js"], css: ["assets/index-c.css"] };

describe("rewritePage", () => {
  it("gives the application's page the shell's head and start-up scripts", () => {
    const page = rewritePage(sourcePage, ENTRY, 7);
    const head = page.slice(page.indexOf("<head>"), page.indexOf("</head>"));
    expect(head.match(/<(?:meta|link|title)\b[^>]*>/g)).toEqual([
      '<meta charset="utf-8" />',
      '<meta name="viewport" content="width=device-width, initial-scale=1" />',
      '<link rel="stylesheet" precedence="default" crossorigin href="/assets/index-c.css">',
      "<title>",
      '<link rel="modulepreload" crossorigin href="/assets/index-a.js">',
      '<link rel="modulepreload" crossorigin href="/assets/react-b.js">',
      '<link rel="icon" href="data:," />',
    ]);
    const body = page.slice(page.indexOf('<div id="root"'));
    const scripts = [...body.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    expect(scripts[0]?.[2]).toContain('"prerenderedAt":7');
    expect(scripts[0]?.[2]).toContain('"scripts":[{"src":"/assets/index-a.js","type":"module","async":true}]');
    expect(scripts[1]?.[1]).toBe(' type="module" async crossorigin src="/assets/index-a.js"');
    expect(scripts[2]?.[2]).toMatch(/^\/\*\$lf-stream-boundary\*\//);
  });

  it.each([
    ["a page without a head", sourcePage.replace(/<head>[\s\S]*<\/head>/, ""), "no <head>"],
    ["a root that lost its busy mark", sourcePage.replace(' aria-busy="true"', ""), "(found 0)"],
    [
      "a second root",
      sourcePage.replace("</body>", '<div id="root" aria-busy="true"></div></body>'),
      "(found 2)",
    ],
  ])("refuses %s", (_name, html, detail) => {
    expect(() => rewritePage(html, ENTRY, 0)).toThrow(PageShapeError);
    expect(() => rewritePage(html, ENTRY, 0)).toThrow(detail);
  });
});

describe("the page plugin in the interface's build", () => {
  it("writes index.html and an identical _shell.html that start the entry chunk", async () => {
    const output = (await build({
      configFile: new URL("../vite.config.ts", import.meta.url).pathname,
      logLevel: "silent",
      build: { write: false },
    })) as RollupOutput;
    const pages = new Map(
      output.output
        .filter((item): item is OutputAsset => item.type === "asset" && item.fileName.endsWith(".html"))
        .map((item) => [item.fileName, String(item.source)]),
    );
    const entry = output.output.find((item) => item.type === "chunk" && item.isEntry);
    expect([...pages.keys()].sort()).toEqual(["_shell.html", "index.html"]);
    expect(pages.get("_shell.html")).toBe(pages.get("index.html"));
    expect(pages.get("index.html")).toContain(
      `<script type="module" async crossorigin src="/${entry?.fileName}"></script>`,
    );
    expect(pages.get("index.html")).not.toContain("/src/main.tsx");
    // A whole production build, the component framework included: on a busy
    // machine beside the other test files it can take minutes.
  }, 180_000 * loadFactor);
});
