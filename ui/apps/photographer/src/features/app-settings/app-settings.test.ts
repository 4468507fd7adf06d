import { describe, expect, it } from "vitest";

import { SCHOOL_ID } from "../../../../../tests/standins/fixtures";
import { bridgeEngagements, workspaceOf } from "./bridge-config";
import { isWebAddress, serviceWebUrl } from "./external-link";
import { buildSubprocessor, canAddSubprocessor, dataCategoriesOf, EMPTY_SUBPROCESSOR_FORM, type SubprocessorForm } from "./subprocessor-entry";

const day = (start: string, end: string) => ({ id: crypto.randomUUID(), start, end, timezone: "America/Chicago" });

describe("the bridge configuration's engagements", () => {
  const ARCHIVED_SCHOOL = crypto.randomUUID();
  const schools = [
    { id: SCHOOL_ID, name: "Maple Grove Elementary" },
    { id: ARCHIVED_SCHOOL, name: "Cedar Hill Academy" },
  ];
  const engagements = [
    { id: "e-1", schoolId: SCHOOL_ID, pictureDayDates: [day("2026-10-06T13:00:00Z", "2026-10-06T21:00:00Z")] },
    { id: "e-2", schoolId: ARCHIVED_SCHOOL, pictureDayDates: [day("2026-11-03T14:00:00Z", "2026-11-04T20:00:00Z")] },
    { id: "e-3", schoolId: crypto.randomUUID(), pictureDayDates: [day("2026-10-06T13:00:00Z", "2026-10-06T21:00:00Z")] },
  ];

  it.each<[string, string[]]>([
    ["en", ["Maple Grove Elementary — October 6, 2026", "Cedar Hill Academy — November 3 – November 4, 2026", "e-3"]],
    ["fr", ["Maple Grove Elementary — 6 octobre 2026", "Cedar Hill Academy — 3 novembre – 4 novembre 2026", "e-3"]],
    ["es", ["Maple Grove Elementary — 6 de octubre de 2026", "Cedar Hill Academy — 3 de noviembre – 4 de noviembre de 2026", "e-3"]],
  ])("names every engagement in %s, an unknown school by the id", (locale, names) => {
    expect(bridgeEngagements(engagements, schools, locale)).toEqual(engagements.map((row, index) => ({ id: row.id, name: names[index] })));
  });
});

describe("the saved workspace", () => {
  const stored = { editor: "lightroom_classic" as const, editorOutboxRoot: "/out", editorInboxRoot: "/in" };
  it.each<[string, Parameters<typeof workspaceOf>, unknown]>([
    ["none drops the stored folders", [stored, { editor: "none", outbox: "/out", inbox: "/in" }], { editor: "none" }],
    ["an editor takes the form's folders", [stored, { editor: "capture_one", outbox: "/a", inbox: "/b" }], { editor: "capture_one", editorOutboxRoot: "/a", editorInboxRoot: "/b" }],
    ["a first choice needs no stored workspace", [undefined, { editor: "other", outbox: "/a", inbox: "/b" }], { editor: "other", editorOutboxRoot: "/a", editorInboxRoot: "/b" }],
  ])("%s", (_name, args, expected) => {
    expect(workspaceOf(...args)).toEqual(expected);
  });
});

describe("a declared subprocessor", () => {
  const filled: SubprocessorForm = { name: " Backblaze ", purpose: " Offsite backup ", categories: " photo assets ,, roster data ,", vendorUrl: "", acknowledged: true };
  const now = new Date("2026-09-20T10:00:00Z");
  const id = crypto.randomUUID();

  it("is built trimmed, without a blank address", () => {
    expect(buildSubprocessor(filled, id, now)).toEqual({
      id,
      name: "Backblaze",
      purpose: "Offsite backup",
      dataCategories: ["photo assets", "roster data"],
      acknowledgedByPhotographer: true,
      acknowledgedAt: "2026-09-20T10:00:00.000Z",
    });
    expect(dataCategoriesOf(" , ,")).toEqual([]);
  });

  it.each<[string, Partial<SubprocessorForm>, boolean, boolean]>([
    ["a web address", { vendorUrl: " https://backblaze.example/privacy " }, true, true],
    ["an address that is no URL", { vendorUrl: "backblaze dot com" }, true, false],
    ["a name over 200 characters", { name: "n".repeat(201) }, true, false],
    ["a purpose over 500 characters", { purpose: "p".repeat(501) }, true, false],
    ["no acknowledgment", { acknowledged: false }, false, false],
    ["only blank categories", { categories: " , " }, false, false],
    ["a blank name", { name: "  " }, false, false],
  ])("with %s", (_name, change, enabled, valid) => {
    const form = { ...filled, ...change };
    expect(canAddSubprocessor(form)).toBe(enabled);
    if (enabled) expect(buildSubprocessor(form, id, now) !== null).toBe(valid);
  });

  it("starts from an empty form that cannot be added", () => {
    expect(canAddSubprocessor(EMPTY_SUBPROCESSOR_FORM)).toBe(false);
  });
});

describe("links", () => {
  it.each<[string, boolean]>([
    ["https://vendor.example/privacy", true],
    ["http://vendor.example", true],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["ftp://vendor.example", false],
    ["vendor.example", false],
  ])("%s is a web address: %s", (value, expected) => {
    expect(isWebAddress(value)).toBe(expected);
  });

  it("resolves a path against the service's web origin", () => {
    expect(serviceWebUrl("https://api.lumenfold.example/v1/", "/docs/a.md#11-x")).toBe("https://api.lumenfold.example/docs/a.md#11-x");
    expect(serviceWebUrl("not a url", "/docs")).toBeNull();
  });
});
