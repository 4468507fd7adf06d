import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import { MarkdownText } from "./markdown-text";
import { parseBlocks, parseInline, stripFrontMatter } from "./parse-markdown";

describe("front matter", () => {
  it.each([
    ["a key block is dropped", "---\ntitle: Terms\ntags:\n- legal\n  more\n\n---\nBody", "Body"],
    ["a first line that is not a key stays", "---\nJust a rule\n---\nBody", "---\nJust a rule\n---\nBody"],
    ["an unclosed block stays", "---\ntitle: x\nBody", "---\ntitle: x\nBody"],
    ["a later line that is not front matter keeps it all", "---\ntitle: x\nfree text\n---\nB", "---\ntitle: x\nfree text\n---\nB"],
  ])("%s", (_name, markdown, rest) => {
    expect(stripFrontMatter(markdown)).toBe(rest);
  });
});

describe("blocks", () => {
  it("reads headings, rules, lists and paragraphs line by line", () => {
    expect(parseBlocks("# Title\nintro\n  goes on  \n- one\n* two\nafter\n\n***\n####### seven\n#\n-", 2)).toEqual([
      { kind: "heading", depth: 1, level: 2, text: "Title" },
      { kind: "paragraph", text: "intro goes on" },
      { kind: "list", items: ["one", "two"] },
      { kind: "paragraph", text: "after" },
      { kind: "rule" },
      { kind: "paragraph", text: "####### seven # -" },
    ]);
  });

  it("drops a leading depth-1 title only when it comes first", () => {
    expect(parseBlocks("# Terms\n## Scope", 3, true)).toEqual([{ kind: "heading", depth: 2, level: 3, text: "Scope" }]);
    expect(parseBlocks("Intro\n# Terms", 3, true)).toEqual([
      { kind: "paragraph", text: "Intro" },
      { kind: "heading", depth: 1, level: 3, text: "Terms" },
    ]);
    expect(parseBlocks("## Scope", 1, true)[0]).toMatchObject({ level: 2 });
  });
});

describe("inline marks", () => {
  it("nests emphasis in strong text and keeps code literal", () => {
    expect(parseInline("a **b _c_ d** `*e*` snake_case_name")).toEqual([
      { kind: "text", text: "a " },
      { kind: "strong", children: [{ kind: "text", text: "b " }, { kind: "emphasis", children: [{ kind: "text", text: "c" }] }, { kind: "text", text: " d" }] },
      { kind: "text", text: " " },
      { kind: "code", text: "*e*" },
      { kind: "text", text: " snake_case_name" },
    ]);
  });

  it.each([
    ["[Guide](/dashboard/docs)", { kind: "link", label: "Guide", target: "/dashboard/docs", scope: "app" }],
    ["[Site](https://example.com)", { kind: "link", label: "Site", target: "https://example.com", scope: "external" }],
    ["[Other](//evil.example)", { kind: "text", text: "Other" }],
    ["[Run](javascript:alert(1))", { kind: "text", text: "Run" }],
    ["[Plain](http://example.com)", { kind: "text", text: "Plain" }],
  ])("links %s only to the application or https", (markdown, node) => {
    expect(parseInline(markdown)[0]).toEqual(node);
  });
});

it("renders elements, never the text's HTML", () => {
  const { container } = render(
    <MarkdownText markdown={"# Terms\n## Fees\n<img src=x onerror=alert(1)>\n- **one**\n\n[Help](https://example.com/help)"} skipLeadingTitle />,
  );
  expect(screen.getByRole("heading", { level: 3, name: "Fees" })).toBeTruthy();
  expect(container.querySelector("img")).toBeNull();
  expect(screen.getByText("<img src=x onerror=alert(1)>")).toBeTruthy();
  expect(screen.getByRole("listitem").innerHTML).toContain("<strong>one</strong>");
  const link = screen.getByRole("link", { name: "Help" });
  expect([link.getAttribute("target"), link.getAttribute("rel")]).toEqual(["_blank", "noopener noreferrer"]);
});
