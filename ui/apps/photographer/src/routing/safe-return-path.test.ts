import { describe, expect, it } from "vitest";

import { isUsableReturnPath, safeReturnPath } from "./safe-return-path";

describe("isUsableReturnPath", () => {
  it.each<[string, string | undefined]>([
    ["/dashboard/schools/42?action=dpa", "/dashboard/schools/42?action=dpa"],
    ["/dashboard/orders?tab=open", "/dashboard/orders?tab=open"],
    ["/dashboard", "/dashboard"],
    ["/dashboard/docs/getting-started#step-2", "/dashboard/docs/getting-started#step-2"],
    ["/logins", "/logins"],
    ["/dashboard/schools/a%2Cb", "/dashboard/schools/a%2Cb"],
    ["/dashboard/schools/a%20b", undefined],
    ["//evil.example/x", undefined],
    ["/login", undefined],
    ["/Login?x=1", undefined],
    ["/LOGIN#x", undefined],
    ["/signup/", undefined],
    ["/auth/verify", undefined],
    ["/oauth/callback?code=1", undefined],
    ["/legal/terms", undefined],
    ["/%6Cogin", undefined],
    ["/%4Cogin", undefined],
    ["/%2F%2Fevil", undefined],
    ["/%2f%2fevil.example", undefined],
    ["/a\\b", undefined],
    ["/%5Cevil", undefined],
    ["/", undefined],
    ["/?next=x", undefined],
    ["/#top", undefined],
    ["/a/../b", undefined],
    ["/a/./b", undefined],
    ["/a/%2e%2e/b", undefined],
    ["/a b", undefined],
    ["/a%20%0Ab", undefined],
    ["/a\tb", undefined],
    ["/a\u007fb", undefined],
    ["/%E0%A4%A", undefined],
    ["/é", undefined],
    ["dashboard", undefined],
    ["https://evil.example/", undefined],
    ["", undefined],
    [`/${"a".repeat(511)}`, `/${"a".repeat(511)}`],
    [`/${"a".repeat(512)}`, undefined],
  ])("%j gives %j", (text, expected) => {
    expect(isUsableReturnPath(text)).toBe(expected);
  });

  it("refuses what is not text", () => {
    expect(isUsableReturnPath(undefined)).toBeUndefined();
    expect(isUsableReturnPath(null)).toBeUndefined();
  });
});

describe("safeReturnPath with a base path", () => {
  it.each<[string, string, string | undefined]>([
    ["/dashboard/docs", "/getting-started", "/getting-started"],
    ["/dashboard/docs", "/dashboard/docs/getting-started", undefined],
    ["/dashboard/docs", "/Dashboard/Docs", undefined],
    ["/dashboard/docs", "/dashboard/docs?x=1", undefined],
    ["/dashboard/docs", "/dashboard/docsx", "/dashboard/docsx"],
    ["/", "/", "/"],
    ["", "/anything", "/anything"],
  ])("under %j, %j gives %j", (basePath, text, expected) => {
    expect(safeReturnPath(text, { basePath })).toBe(expected);
  });
});
