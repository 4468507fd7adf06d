import { createApiClient } from "@lumenfold/api-client";
import { describe, expect, it } from "vitest";

import { ENGAGEMENT_ID, SCHOOL_ID, STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { createServiceStandin } from "../../../../../tests/standins/service";
import { REMOVED_ENGAGEMENT_ID, engagementsFixture } from "../../../../../tests/standins/workspace-fixtures";
import { engagementDisplayName } from "./display-name";
import { engagementKeys } from "./engagement-keys";
import { dateRangeSchema, engagementSchema } from "./engagement-record";
import { fetchEngagementDetail, fetchEngagements } from "./use-engagements";

const range = (start: string, end: string, timezone = "America/Chicago") => ({ id: crypto.randomUUID(), start, end, timezone });

describe("engagementDisplayName", () => {
  const schools = [{ id: SCHOOL_ID, name: "Maple Grove Elementary" }];
  const named = (pictureDayDates: ReturnType<typeof range>[], locale = "en-US", schoolId = SCHOOL_ID) =>
    engagementDisplayName({ id: ENGAGEMENT_ID, schoolId, pictureDayDates }, schools, locale);

  it.each<[string, ReturnType<typeof range>[], string, string]>([
    ["one day", [range("2026-10-06T13:00:00Z", "2026-10-06T21:00:00Z")], "en-US", "Maple Grove Elementary — October 6, 2026"],
    [
      "the earliest of several days",
      [range("2026-11-03T14:00:00Z", "2026-11-03T20:00:00Z"), range("2026-10-06T13:00:00Z", "2026-10-06T21:00:00Z")],
      "en-US",
      "Maple Grove Elementary — October 6, 2026",
    ],
    ["a range over two days", [range("2026-10-06T13:00:00Z", "2026-10-07T21:00:00Z")], "en-US", "Maple Grove Elementary — October 6 – October 7, 2026"],
    // 03:00 UTC is still the evening before in Chicago.
    ["a day taken in its own zone", [range("2026-10-07T03:00:00Z", "2026-10-07T04:00:00Z")], "en-US", "Maple Grove Elementary — October 6, 2026"],
    ["another locale", [range("2026-10-06T13:00:00Z", "2026-10-06T21:00:00Z")], "fr-FR", "Maple Grove Elementary — 6 octobre 2026"],
    ["no picture day", [], "en-US", "Maple Grove Elementary"],
  ])("names %s", (_name, days, locale, expected) => {
    expect(named(days, locale)).toBe(expected);
  });

  it("falls back to the id for an unknown school", () => {
    expect(named([range("2026-10-06T13:00:00Z", "2026-10-06T21:00:00Z")], "en-US", crypto.randomUUID())).toBe(ENGAGEMENT_ID);
  });
});

describe("engagement record", () => {
  it.each<[string, unknown, string]>([
    ["an end before its start", range("2026-10-06T13:00:00Z", "2026-10-06T12:00:00Z"), "end_must_be_after_start"],
    ["an unknown zone", range("2026-10-06T13:00:00Z", "2026-10-06T14:00:00Z", "Nowhere/City"), "invalid_iana_timezone"],
    ["a numeric offset", range("2026-10-06T13:00:00+02:00", "2026-10-06T14:00:00Z"), ""],
  ])("refuses a range with %s", (_name, value, message) => {
    const result = dateRangeSchema.safeParse(value);
    expect(result.success).toBe(false);
    if (message !== "") expect(result.error?.issues.map((issue) => issue.message)).toContain(message);
  });

  it("fills the defaults and refuses an engagement without picture days", () => {
    const [first] = engagementsFixture();
    const { _v: _version, fulfillmentMethod: _method, ...bare } = first!;
    expect(engagementSchema.parse(bare)).toMatchObject({ _v: 1, fulfillmentMethod: "dropshipping" });
    expect(engagementSchema.safeParse({ ...first, pictureDayDates: [] }).success).toBe(false);
  });

  it("keys one list per school and archive choice", () => {
    expect(engagementKeys.list()).toEqual(["engagements", "list", "all", "active"]);
    expect(engagementKeys.list({ schoolId: "s", includeArchived: true })).toEqual(["engagements", "list", "s", "all-status"]);
  });
});

describe("engagement reads against the stand-in", () => {
  const standin = createServiceStandin();
  const client = createApiClient({ baseUrl: "http://127.0.0.1:9", getToken: async () => STANDIN_TOKEN });
  // The client fetches through the global fetch; route it to the stand-in.
  const withStandin = async <T>(run: () => Promise<T>) => {
    const original = globalThis.fetch;
    globalThis.fetch = standin.fetch;
    try {
      return await run();
    } finally {
      globalThis.fetch = original;
    }
  };

  it("sends only the options given and reads list and detail", async () => {
    const active = await withStandin(() => fetchEngagements(client));
    expect(active.map((row) => row.id)).toEqual([ENGAGEMENT_ID]);
    expect(standin.requests.at(-1)?.url).toBe("http://127.0.0.1:9/api/photographer/engagements");
    const all = await withStandin(() => fetchEngagements(client, { schoolId: SCHOOL_ID, includeArchived: true }));
    expect(all.map((row) => row.id)).toEqual([ENGAGEMENT_ID, REMOVED_ENGAGEMENT_ID]);
    expect(standin.requests.at(-1)?.query).toEqual({ schoolId: SCHOOL_ID, includeArchived: "true" });
    const detail = await withStandin(() => fetchEngagementDetail(client, ENGAGEMENT_ID));
    expect(detail.data.id).toBe(ENGAGEMENT_ID);
    expect(Object.keys(detail.shootDayRollups)).toHaveLength(1);
  });

  it("fails a record that does not fit as a contract mismatch", async () => {
    standin.state.engagements[0] = { ...standin.state.engagements[0]!, status: "archived" };
    await expect(withStandin(() => fetchEngagementDetail(client, ENGAGEMENT_ID))).rejects.toMatchObject({ code: "RESPONSE_CONTRACT_MISMATCH" });
  });
});
