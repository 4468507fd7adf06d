import { describe, expect, it } from "vitest";

import { loginSearch, magicLinkSentSearch, signupSearch, verifySearch } from "./auth-search";

describe("sign-in route parameters", () => {
  it.each<[unknown, string | undefined]>([
    ["/dashboard/orders?tab=2", "/dashboard/orders?tab=2"],
    ["/LOGIN?x", undefined],
    ["/%2Flogin", undefined],
    ["//evil.example", undefined],
    [42, undefined],
  ])("login keeps next %j as %j", (next, expected) => {
    expect(loginSearch({ next }).next).toBe(expected);
  });

  it("trims and bounds addresses, and defaults the purpose", () => {
    expect(signupSearch({ email: "  a@b.c " })).toEqual({ email: "a@b.c" });
    expect(signupSearch({ email: `${"a".repeat(250)}@b.co` })).toEqual({});
    expect(magicLinkSentSearch({ email: " ", purpose: "admin" })).toEqual({ purpose: "photographer-login" });
    expect(magicLinkSentSearch({ email: "a@b.c", purpose: "photographer-signup" })).toEqual({ email: "a@b.c", purpose: "photographer-signup" });
  });

  it("keeps a token the router read as a number", () => {
    expect(verifySearch({ token: 123456, email: "a@b.c" })).toEqual({ token: "123456", email: "a@b.c" });
    expect(verifySearch({ token: "", email: "a@b.c" })).toEqual({ email: "a@b.c" });
  });
});
