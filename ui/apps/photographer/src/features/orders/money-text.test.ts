import { formatCents, formatShortDate } from "@lumenfold/workspace-ui";
import { describe, expect, it } from "vitest";

import { dateText, deductionText, moneyText } from "./money-text";

describe("order amounts and dates", () => {
  it.each(["en", "es", "fr"])("write as the shared helpers do in %s", (locale) => {
    for (const cents of [0, 1, 99, 123456, 100000000]) expect(moneyText(cents, locale)).toBe(formatCents(cents, locale));
    for (const at of ["2026-01-05T10:00:00Z", "2026-12-31T23:59:59Z"]) expect(dateText(at, locale)).toBe(formatShortDate(at, locale));
  });

  it("puts the minus sign before a deduction and a dash for one not recorded", () => {
    expect(deductionText(400, "en")).toBe("\u2212$4.00");
    expect(deductionText(null, "en")).toBe("—");
    expect(dateText("not a date", "en")).toBe("—");
  });
});
