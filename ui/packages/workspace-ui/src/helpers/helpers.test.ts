import { afterEach, describe, expect, it, vi } from "vitest";
import { z } from "zod";

import { daysBetweenInZone, defaultTimeZone, formatShortDate, isValidTimeZone } from "./dates";
import { centsToInput } from "./money";
import { readValidatedStorage } from "./storage";
import { isValidWebsite, normalizeWebsite, stripUrlScheme } from "./website";

afterEach(() => vi.restoreAllMocks());

describe("readValidatedStorage", () => {
  const schema = z.object({ collapsed: z.boolean() });
  const KEY = "lumenfold-demo";

  it.each<[string, string | null, { collapsed: boolean } | null, boolean]>([
    ["nothing stored", null, null, false],
    ["a valid value", '{"collapsed":true}', { collapsed: true }, true],
    ["text that is not JSON", "{collapsed", null, false],
    ["JSON of another shape", '{"collapsed":"yes"}', null, false],
    ["JSON null", "null", null, false],
  ])("%s", (_name, stored, expected, kept) => {
    localStorage.clear();
    if (stored !== null) localStorage.setItem(KEY, stored);
    expect(readValidatedStorage(() => localStorage, KEY, schema)).toEqual(expected);
    expect(localStorage.getItem(KEY) !== null).toBe(kept);
  });

  it("gives null when the storage or the read throws, and ignores a failing removal", () => {
    expect(
      readValidatedStorage(
        () => {
          throw new DOMException("denied", "SecurityError");
        },
        KEY,
        schema,
      ),
    ).toBeNull();
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("unreadable");
    });
    expect(readValidatedStorage(() => localStorage, KEY, schema)).toBeNull();
    vi.restoreAllMocks();
    localStorage.setItem(KEY, "not json");
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => {
      throw new Error("read-only");
    });
    expect(readValidatedStorage(() => localStorage, KEY, schema)).toBeNull();
  });
});

describe("web addresses", () => {
  it.each([
    ["https://example.com", "example.com"],
    ["  HTTP://example.com/a", "example.com/a"],
    ["https://http://example.com", "example.com"],
    ["// https://example.com", "example.com"],
    ["example.com/http://x", "example.com/http://x"],
  ])("strips the schemes of %j", (text, stripped) => {
    expect(stripUrlScheme(text)).toBe(stripped);
  });

  it.each([
    ["", "", false],
    ["   ", "", false],
    [" https:// studio.example.com ", "https://studio.example.com", true],
    ["facebook.com/studio", "https://facebook.com/studio", true],
    ["localhost", "https://localhost", false],
    ["example.", "https://example.", false],
    ["exa mple.com", "https://exa mple.com", false],
  ])("normalises %j to %j (valid: %s)", (text, normalized, valid) => {
    expect(normalizeWebsite(text)).toBe(normalized);
    expect(isValidWebsite(text)).toBe(valid);
  });
});

describe("dates and time zones", () => {
  it.each([
    ["", "—"],
    ["not a date", "—"],
    ["2026-03-05T12:00:00Z", "03/05/2026"],
  ])("formats %j as %j", (value, text) => {
    expect(formatShortDate(value, "en-US")).toBe(text);
  });

  it("counts calendar days in the zone, not elapsed days", () => {
    // 23:30 in New York on the 1st is already the 2nd in UTC.
    const late = new Date("2026-03-02T04:30:00Z");
    const nextMorning = new Date("2026-03-02T14:00:00Z");
    expect(daysBetweenInZone(late, nextMorning, "America/New_York")).toBe(1);
    expect(daysBetweenInZone(late, nextMorning, "UTC")).toBe(0);
    // Across the spring change of clocks the day count stays whole.
    expect(daysBetweenInZone(new Date("2026-03-07T12:00:00Z"), new Date("2026-03-10T12:00:00Z"), "America/New_York")).toBe(3);
    expect(daysBetweenInZone(nextMorning, late, "America/New_York")).toBe(-1);
  });

  it("checks time zone names and falls back to New York", () => {
    expect(isValidTimeZone("")).toBe(false);
    expect(isValidTimeZone("Europe/Paris")).toBe(true);
    expect(isValidTimeZone("Mars/Olympus")).toBe(false);
    vi.spyOn(Intl.DateTimeFormat.prototype, "resolvedOptions").mockReturnValue({ timeZone: "Mars/Olympus" } as Intl.ResolvedDateTimeFormatOptions);
    expect(defaultTimeZone()).toBe("America/New_York");
  });

  it("writes cents for a money field with two decimals", () => {
    expect([centsToInput(1250), centsToInput(5), centsToInput(0)]).toEqual(["12.50", "0.05", "0.00"]);
  });
});
