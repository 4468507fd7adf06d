import { describe, expect, it } from "vitest";

import { MAX_REDACTED_LENGTH, redactText } from "./redact";

const JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.dBjftJeZ4CVPmB92K27uhbUJU1p1r_wW1gFWFOEjXk";

describe("redactText", () => {
  it.each([
    ["an address in a sentence", "Sent to jane.doe+school@example.co.uk today", "Sent to [redacted-email] today"],
    ["two addresses", "a@b.io,c@d.org", "[redacted-email],[redacted-email]"],
    ["the longest domain", "x@mail.school.edu.au.", "[redacted-email]."],
    ["an @ without a domain", "@handle and a@b", "@handle and a@b"],
    ["a one-letter top level", "a@b.c", "a@b.c"],
    ["a local part of 64 at most", `${"a".repeat(70)}@x.com`, `${"a".repeat(6)}[redacted-email]`],
    ["a web token", `token ${JWT} expired`, "token [redacted-token] expired"],
    ["a token inside a word stays", `key${JWT}`, `key${JWT}`],
    ["two dots are not a token", "eyes.open.", "eyes.open."],
    ["a file URL", "open file:///Users/ann/Pictures/IMG_0001.CR3 failed", "open [redacted-path].CR3 failed"],
    ["an asset URL with a query", "asset://localhost/%2Fhome%2Fann%2Fa.jpg?v=1)", "[redacted-path].jpg)"],
    ["the local asset host", "GET http://asset.localhost/x/y.png 404", "GET [redacted-path].png 404"],
    ["a content URL in parentheses", "(content://media/42)", "([redacted-path])"],
    ["a web URL stays", "GET https://api.example.test/api/me failed", "GET https://api.example.test/api/me failed"],
    ["a raw photo path", "Cannot read /Users/ann lee/Shoots/IMG_0042.CR3 now", "Cannot read [redacted-path].CR3 now"],
    ["a home path", "in ~/Pictures/2026/list.csv", "in [redacted-path].csv"],
    ["a folder", "staging at /home/ann/staging", "staging at [redacted-path]"],
    ["a drive path", "D:\\Photos\\Day 1\\a.NEF!", "[redacted-path].NEF!"],
    ["a network share", "\\\\nas\\photos\\a.jpg", "[redacted-path].jpg"],
    ["a share needs two segments", "\\\\nas", "\\\\nas"],
    ["an apostrophe in a name", "/Users/o'brien/a.jpg", "[redacted-path].jpg"],
    ["joined paths", "PATH=/usr/bin:/opt/x/bin", "PATH=[redacted-path]"],
    ["a script location keeps its extension", "at f (/srv/app/main.js:10:5)", "at f ([redacted-path].js:10:5)"],
    ["no path after a word or a dot", "and/or ./rel a-/b x$/y", "and/or ./rel a-/b x$/y"],
    ["a path and an address", "ann@x.org wrote /tmp/a.txt", "[redacted-email] wrote [redacted-path].txt"],
    ["schemes in any case", "see FILE:///a/b.JPG or HTTPS://Asset.LocalHost/x.png", "see [redacted-path].JPG or [redacted-path].png"],
    ["a scheme inside a word stays", "myfile:///a/b.jpg", "myfile:///a/b.jpg"],
    ["a drive letter after a colon", "at x:C:\\Photos\\a.jpg", "at x:[redacted-path].jpg"],
    ["a dot past the next @ is another address's", "a@b c@d.co a@b@c.co", "a@b [redacted-email] a@[redacted-email]"],
    ["an address joined to a path", "ann@x.org:~/a.txt", "[redacted-email]:[redacted-path].txt"],
  ])("%s", (_name, input, expected) => {
    expect(redactText(input)).toBe(expected);
  });

  it("leaves a text over the limit unchanged", () => {
    const long = `ann@x.org ${"a".repeat(MAX_REDACTED_LENGTH)}`;
    expect(redactText(long)).toBe(long);
    const atLimit = `ann@x.org ${"a".repeat(MAX_REDACTED_LENGTH - 10)}`;
    expect(redactText(atLimit).startsWith("[redacted-email] ")).toBe(true);
  });

  // Inputs built to make a backtracking matcher slow (the benchmark measures
  // the speed); here only what they become.
  it.each([
    ["many @", "a@".repeat(10_000), (out: string) => out === "a@".repeat(10_000)],
    ["long local parts", `${"a".repeat(63)}@`.repeat(312), (out: string) => !out.includes("[redacted")],
    ["domains without a top level", `a@${"b-".repeat(9_998)}`, (out: string) => out.startsWith("a@b-b-")],
    ["token prefixes", "ey.".repeat(6_666), (out: string) => out.startsWith("[redacted-token]")],
    ["slashes after blanks", " /".repeat(10_000), (out: string) => out === " [redacted-path]/"],
    ["apostrophes in a path", `/${"a'".repeat(9_999)}`, (out: string) => out.startsWith("[redacted-path]")],
    ["dots in a final name", `/${"a.".repeat(9_999)}`, (out: string) => out.startsWith("[redacted-path]")],
    ["schemes", "file:".repeat(4_000), (out: string) => !out.includes("file:file:")],
  ])("redacts adversarial input: %s", (_name, input, check) => {
    expect(check(redactText(input))).toBe(true);
  });
});
