import { describe, expect, it } from "vitest";

import {
  parsePlainSearch,
  stringifyPlainSearch,
  validateGallerySearch,
  validateLoginSearch,
  validateMagicLinkSentSearch,
  validateSchedulingSearch,
  validateSchoolSearch,
  validateSignupSearch,
  validateVerifySearch,
} from "./search";

describe("route search validation: a value that does not fit is absent", () => {
  it.each<[string, (search: Record<string, unknown>) => unknown, Record<string, unknown>, unknown]>([
    ["login next", validateLoginSearch, { next: "/dashboard/orders?tab=open" }, { next: "/dashboard/orders?tab=open" }],
    ["login unsafe next", validateLoginSearch, { next: "//evil.example" }, {}],
    ["login next to sign-in", validateLoginSearch, { next: "/login" }, {}],
    ["signup email", validateSignupSearch, { email: "  a@b.example " }, { email: "a@b.example" }],
    ["signup blank email", validateSignupSearch, { email: "   " }, {}],
    ["signup long email", validateSignupSearch, { email: `${"a".repeat(250)}@b.co` }, {}],
    ["sent purpose", validateMagicLinkSentSearch, { purpose: "photographer-signup" }, { purpose: "photographer-signup" }],
    ["sent other purpose", validateMagicLinkSentSearch, { purpose: "admin", email: "x@y.example" }, { email: "x@y.example", purpose: "photographer-login" }],
    ["verify", validateVerifySearch, { token: "t0k", email: " a@b.example" }, { token: "t0k", email: "a@b.example" }],
    ["verify empty token", validateVerifySearch, { token: "", email: "" }, {}],
    ["scheduling action", validateSchedulingSearch, { action: "new", schoolId: "s-1" }, { action: "new", schoolId: "s-1" }],
    ["scheduling other action", validateSchedulingSearch, { action: "edit" }, {}],
    ["gallery as typed", validateGallerySearch, { offset: "3", day: "d-1", reviewDone: "1" }, { offset: "3", day: "d-1", reviewDone: 1 }],
    ["gallery given by code", validateGallerySearch, { offset: 3, reviewDone: true }, { offset: "3", reviewDone: 1 }],
    ["gallery review not done", validateGallerySearch, { reviewDone: "0" }, {}],
    ["school action", validateSchoolSearch, { action: "start-dpa" }, { action: "start-dpa" }],
    ["school other action", validateSchoolSearch, { action: "delete" }, {}],
  ])("%s", (_name, validate, search, expected) => {
    expect(validate(search)).toEqual(expected);
  });
});

describe("plain search texts", () => {
  it("keeps the address bar's texts as they are, both ways", () => {
    const search = parsePlainSearch("?offset=3&next=%2Fdashboard%3Fx%3D1&flag=true");
    expect(search).toEqual({ offset: "3", next: "/dashboard?x=1", flag: "true" });
    expect(stringifyPlainSearch(search)).toBe("?offset=3&next=%2Fdashboard%3Fx%3D1&flag=true");
    expect(stringifyPlainSearch({ reviewDone: 1, absent: undefined, nested: { a: 1 } })).toBe("?reviewDone=1");
    expect(stringifyPlainSearch({})).toBe("");
  });
});
