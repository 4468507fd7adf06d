import { describe, expect, it } from "vitest";

import { checkNamespace } from "./check-translations";
import { schoolsContract as contract } from "./schools-contract";

describe("the schools key set", () => {
  it("holds 166 keys, each in one group of a screen", () => {
    expect(contract.keys.size).toBe(166);
    expect([...contract.keys].filter((key) => contract.groupOf(key) === undefined)).toEqual([]);
    expect(contract.groups.filter((g) => g.keys.length === 0).map((g) => g.path)).toEqual([]);
  });

  it("refuses a key outside the set and a group written only in part", () => {
    const partial = { list: { empty: "x" }, extra: { key: "y" } };
    const problems = checkNamespace("schools", { en: partial, es: partial, fr: partial });
    expect(problems.some((p) => p.includes("extra.key"))).toBe(true);
    expect(problems.some((p) => p.includes("list"))).toBe(true);
  });
});
