import { describe, expect, it } from "vitest";

import { isAllowedLinkHref } from "./link-href";

describe("isAllowedLinkHref", () => {
  it.each([
    ["https://example.com/gallery?x=1#top", true],
    ["http://example.com", true],
    ["HTTPS://EXAMPLE.COM", true],
    ["  https://example.com  ", true],
    ["mailto:office@example.com", true],
    ["javascript:alert(1)", false],
    [" JavaScript:alert(1)", false],
    ["java\tscript:alert(1)", false],
    ["data:text/html,<b>hi</b>", false],
    ["file:///etc/passwd", false],
    ["vbscript:msgbox", false],
    ["ftp://example.com", false],
    ["example.com", false],
    ["//example.com", false],
    ["/relative/path", false],
    ["https://", false],
    ["mailto:", false],
    ["https://exa mple.com", false],
    ["", false],
  ])("%j → %s", (href, allowed) => {
    expect(isAllowedLinkHref(href)).toBe(allowed);
  });
});
