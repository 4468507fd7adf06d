import { beforeEach, describe, expect, it } from "vitest";

import { PENDING_TOS_PREFIX, peekTermsAcceptance, stageTermsAcceptance, takeTermsAcceptance } from "./pending-tos";

const at = new Date("2026-05-04T10:20:30.000Z");

describe("the staged terms acceptance", () => {
  beforeEach(() => localStorage.clear());

  it("stages under the lower-cased address and is taken once", () => {
    stageTermsAcceptance("Ana@Example.com", at, "agent/1");
    expect(localStorage.getItem(`${PENDING_TOS_PREFIX}ana@example.com`)).not.toBeNull();
    const expected = {
      version: "tos-2026-05",
      acceptedAt: "2026-05-04T10:20:30.000Z",
      acceptedAuthorityName: "",
      acceptedAuthorityTitle: "",
      acceptedAuthorityEmail: "",
      acceptedIp: "",
      acceptedUserAgent: "agent/1",
    };
    expect(peekTermsAcceptance("ANA@example.com")).toEqual(expected);
    expect(takeTermsAcceptance("ana@example.com")).toEqual(expected);
    expect(peekTermsAcceptance("ana@example.com")).toBeUndefined();
  });

  it.each([
    ["not JSON", "{"],
    ["an older version", JSON.stringify({ version: "tos-2025-01", acceptedAt: at.toISOString(), acceptedAuthorityName: "", acceptedAuthorityTitle: "", acceptedAuthorityEmail: "", acceptedIp: "", acceptedUserAgent: "" })],
    ["a time that is not ISO", JSON.stringify({ version: "tos-2026-05", acceptedAt: "yesterday", acceptedAuthorityName: "", acceptedAuthorityTitle: "", acceptedAuthorityEmail: "", acceptedIp: "", acceptedUserAgent: "" })],
    ["a missing field", JSON.stringify({ version: "tos-2026-05", acceptedAt: at.toISOString() })],
  ])("removes a value that is %s", (_name, value) => {
    localStorage.setItem(`${PENDING_TOS_PREFIX}ana@example.com`, value);
    expect(peekTermsAcceptance("ana@example.com")).toBeUndefined();
    expect(localStorage.getItem(`${PENDING_TOS_PREFIX}ana@example.com`)).toBeNull();
  });
});
