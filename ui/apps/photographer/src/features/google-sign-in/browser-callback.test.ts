import { describe, expect, it } from "vitest";

import { classifyCallbackError, loggableText } from "./browser-callback";

describe("classifyCallbackError", () => {
  it.each([
    ["PreSignUp failed with error GOOGLE_IDENTITY_LINKED_RETRY.", { kind: "linked-retry" }],
    ["x GOOGLE_SIGN_IN_USE_EMAIL_LINK y", { kind: "use-email" }],
    ["PreSignUp failed with error GOOGLE_LINK_CONFLICT: linked elsewhere", { kind: "rejected", code: "GOOGLE_LINK_CONFLICT" }],
    ["PreSignUp failed with error ADMIN_DOMAIN_NOT_ALLOWED: ", { kind: "rejected", code: "ADMIN_DOMAIN_NOT_ALLOWED" }],
    // A code outside the four, a code without ": " after it, and text before the prefix.
    ["PreSignUp failed with error SOMETHING_ELSE: no", { kind: "unrecognised" }],
    ["PreSignUp failed with error GOOGLE_LINK_CONFLICT", { kind: "unrecognised" }],
    ["Oops PreSignUp failed with error GOOGLE_LINK_CONFLICT: x", { kind: "unrecognised" }],
    ["", { kind: "unrecognised" }],
  ])("%j", (description, expected) => {
    expect(classifyCallbackError(description)).toEqual(expected);
  });
});

describe("loggableText", () => {
  it("hides e-mail-like words and cuts long texts", () => {
    expect(loggableText("user a.b@c.org refused")).toBe("user [redacted] refused");
    expect(loggableText("x".repeat(70), 64)).toBe(`${"x".repeat(64)}…`);
  });
});
