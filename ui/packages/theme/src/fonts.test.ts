import { describe, expect, it } from "vitest";

import sheet from "./fonts.css?raw";
import { fontFamilies } from "./fonts";

function firstFamily(stack: string): string {
  return (stack.split(",")[0] ?? "").trim().replace(/^"|"$/g, "");
}

describe("fontFamilies", () => {
  // A family without its face falls back to the system font without a word.
  it.each(Object.entries(fontFamilies))("%s leads with a bundled face", (_role, stack) => {
    const declared = [...sheet.matchAll(/font-family:\s*"([^"]+)"/g)].map((match) => match[1]);
    expect(declared).toContain(firstFamily(stack));
  });
});
