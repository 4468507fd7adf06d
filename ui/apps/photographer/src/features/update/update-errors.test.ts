import { describe, expect, it } from "vitest";

import { classifyUpdateError, type UpdateFailureCause } from "./update-errors";
import { decideUpdate, normalizeVersion, type UpdatePolicy } from "./update-policy";

describe("classifyUpdateError", () => {
  it.each<[unknown, UpdateFailureCause]>([
    ["failed to install the update and to restore the previous app: Permission denied (os error 13)", "previousAppKept"],
    ["cannot install the update into /opt/lumenfold: Read-only file system (os error 30)", "installLocation"],
    ["rename: NOT ON THE SAME MOUNT POINT", "installLocation"],
    ["Permission denied (os error 13)", "permission"],
    [new Error("Operation not permitted (os error 1)"), "permission"],
    ["failed (os error 1)", "permission"],
    ["Cannot allocate memory (os error 12)", "unknown"],
    ["failed to move the new app into place: Directory not empty (os error 39)", "permission"],
    ["User cancelled the prompt (-128)", "permission"],
    ["download request failed with status 404", "network"],
    ["error sending request: connection failed (Connect error for http://127.0.0.1:9/app.zip)", "network"],
    ["error sending request: operation timed out", "network"],
    ["error decoding response: the feed is not JSON", "network"],
    ["signature verification failed: the trusted comment does not match its signature", "signature"],
    ["invalid MINISIGN public key: not Base64", "signature"],
    [{ message: "Invalid padding in the key" }, "signature"],
    ["the update archive could not be read: Not a zip archive", "unknown"],
    [42, "unknown"],
  ])("%j is %s", (error, cause) => {
    expect(classifyUpdateError(error)).toBe(cause);
  });
});

describe("decideUpdate", () => {
  const policy: UpdatePolicy = { paused: false, channel: "stable", pinnedVersion: null };
  it.each<[Partial<UpdatePolicy>, string, string]>([
    [{}, "0.14.0", "allow"],
    [{ pinnedVersion: "v0.14.0" }, "0.14.0", "allow"],
    [{ pinnedVersion: " V0.14.0 " }, "v0.14.0", "allow"],
    [{ pinnedVersion: "v0.14.0" }, "0.15.0", "pinnedMismatch"],
    [{ paused: true, pinnedVersion: "0.14.0" }, "0.14.0", "paused"],
    [{ pinnedVersion: "vv0.14.0" }, "0.14.0", "pinnedMismatch"],
  ])("policy %j with candidate %s: %s", (change, version, decision) => {
    expect(decideUpdate({ ...policy, ...change }, version)).toBe(decision);
  });

  it("drops only one leading v", () => {
    expect(normalizeVersion("  vV1.0.0 ")).toBe("V1.0.0");
  });
});
