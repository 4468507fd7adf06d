import { describe, expect, it } from "vitest";

import { rangeKeeping, rowIndexForKey } from "../../components/row-keys";
import { dpaSchema, schoolSchema, type Dpa } from "./school-record";
import {
  agreementBuckets,
  agreementChip,
  agreementChips,
  bestAgreement,
  contactErrors,
  contactFromDraft,
  contactRemovalBlock,
  filterSchools,
  removalPlan,
  signedDocumentFrameUrl,
  signedDpaFileName,
  startAgreementBody,
  type ContactDraft,
} from "./school-rules";

const NOW = Date.parse("2026-06-01T12:00:00Z");
const DAY = 86_400_000;
const SCHOOL = "0b6f1e2d-3c4a-4b5c-8d7e-9f0a1b2c3d4e";
const OTHER = "1c7a2e3f-4d5b-4c6d-9e8f-0a1b2c3d4e5f";

function dpa(status: Dpa["status"], expiresInDays = 300, extra: Partial<Dpa> = {}) {
  return {
    id: crypto.randomUUID(),
    schoolId: SCHOOL,
    status,
    term: { startsAt: "2026-01-15T00:00:00Z", expiresAt: new Date(NOW + expiresInDays * DAY).toISOString() },
    createdAt: "2026-01-01T00:00:00Z",
    ...extra,
  } as Dpa;
}

describe("contact validation", () => {
  const draft = (over: Partial<ContactDraft>): ContactDraft => ({
    firstName: "Ana",
    lastName: "Ruiz",
    email: "ana@school.org",
    title: "",
    phone: "",
    canSignDpa: false,
    ...over,
  });
  const existing = [{ email: "Principal@School.org" }];

  it.each<[string, Partial<ContactDraft>, Record<string, string>]>([
    ["a complete contact", {}, {}],
    ["blank names", { firstName: "  ", lastName: "" }, { firstName: "firstNameRequired", lastName: "lastNameRequired" }],
    ["no dot after the at sign", { email: "ana@school" }, { email: "invalidEmail" }],
    ["an empty label after the dot", { email: "ana@school." }, { email: "invalidEmail" }],
    ["two at signs", { email: "a@b@school.org" }, { email: "invalidEmail" }],
    ["a blank inside", { email: "ana ruiz@school.org" }, { email: "invalidEmail" }],
    ["one dot and a label, with blanks around", { email: "  ana@school.org " }, {}],
    ["another contact's address in other case", { email: " principal@school.ORG" }, { email: "duplicateEmail" }],
    ["a valid US phone", { phone: "(415) 555-2671" }, {}],
    ["a short phone", { phone: "555-12" }, { phone: "phoneMin" }],
  ])("%s", (_name, over, errors) => {
    expect(contactErrors(draft(over), existing)).toEqual(errors);
  });

  it("saves trimmed fields, leaves out empty optional ones and an unticked signer flag", () => {
    expect(contactFromDraft(draft({ firstName: " Ana ", email: " ana@school.org ", title: "  ", phone: "" }))).toEqual({
      firstName: "Ana",
      lastName: "Ruiz",
      email: "ana@school.org",
    });
    expect(contactFromDraft(draft({ title: " Principal ", canSignDpa: true }))).toMatchObject({ title: "Principal", canSignDpa: true });
    // The phone is kept as digits only, however it was typed.
    expect(contactFromDraft(draft({ phone: "(415) 555-2671" })).phone).toBe("4155552671");
  });

  it("keeps the only contact and the only signer", () => {
    const a = { firstName: "A", lastName: "A", email: "a@x.org", canSignDpa: true };
    const b = { firstName: "B", lastName: "B", email: "b@x.org" };
    expect(contactRemovalBlock([a], 0)).toBe("lastContact");
    expect(contactRemovalBlock([a, b], 0)).toBe("lastSigner");
    expect(contactRemovalBlock([a, b], 1)).toBeUndefined();
    expect(contactRemovalBlock([a, { ...b, canSignDpa: true }], 0)).toBeUndefined();
  });
});

describe("best agreement and its chip", () => {
  it("ranks signed over pending over draft over expired over superseded, the first of equal rank winning", () => {
    const first = dpa("signed");
    const list = [dpa("superseded"), dpa("draft"), first, dpa("pending_signature"), dpa("signed"), { ...dpa("signed"), schoolId: OTHER }];
    expect(bestAgreement(list, SCHOOL)).toBe(first);
    expect(bestAgreement([dpa("superseded"), dpa("term_expired")], SCHOOL)?.status).toBe("term_expired");
    expect(bestAgreement(list, "none")).toBeUndefined();
  });

  it.each<[string, Dpa | undefined, string | undefined]>([
    ["no agreement", undefined, "noSignedDpa"],
    ["a draft", dpa("draft"), "noSignedDpa"],
    ["awaiting signature", dpa("pending_signature"), "awaiting"],
    ["expired status", dpa("term_expired"), "expired"],
    ["superseded", dpa("superseded"), "expired"],
    ["signed but past its term", dpa("signed", -1), "expired"],
    ["signed, ending exactly now", dpa("signed", 0), "expired"],
    ["signed, 119 days left", dpa("signed", 119), "expiresSoon"],
    ["signed, exactly 120 days left", dpa("signed", 120), "expiresSoon"],
    ["signed, 121 days left", dpa("signed", 121), undefined],
  ])("%s", (_name, best, variant) => {
    expect(agreementChip(best, NOW)?.variant).toBe(variant);
  });

  it("gives the list's rows the chip of each school's best agreement from one pass", () => {
    const at = (schoolId: string, status: Dpa["status"], days?: number) => ({ ...dpa(status, days), schoolId });
    const [A, B, C, D] = ["a", "b", "c", "d"];
    const list = [at(A, "draft"), at(B, "pending_signature"), at(A, "signed", 30), at(B, "term_expired"), at(C, "signed", 400), at(A, "signed", 400)];
    const chipOf = agreementChips(list, NOW);
    for (const school of [A, B, C, D]) expect(chipOf(school)).toEqual(agreementChip(bestAgreement(list, school), NOW));
    expect(chipOf(A)?.variant).toBe("expiresSoon");
    expect(chipOf(D)).toBe(chipOf(D));
  });
});

describe("agreement buckets", () => {
  it("takes the first running signed one as active, sorts pending by creation and the rest by signing", () => {
    const lapsed = dpa("signed", -5, { signedAt: "2025-01-01T00:00:00Z" });
    const active = dpa("signed", 200, { signedAt: "2026-01-10T00:00:00Z" });
    const laterSigned = dpa("signed", 250, { signedAt: "2026-02-10T00:00:00Z" });
    const oldDraft = dpa("draft", 300, { createdAt: "2026-03-01T00:00:00Z" });
    const newPending = dpa("pending_signature", 300, { createdAt: "2026-04-01T00:00:00Z" });
    const superseded = dpa("superseded", 100, { createdAt: "2025-06-01T00:00:00Z" });
    const buckets = agreementBuckets([lapsed, oldDraft, active, superseded, newPending, laterSigned], NOW);
    expect(buckets.active).toBe(active);
    expect(buckets.pending).toEqual([newPending, oldDraft]);
    expect(buckets.inactive).toEqual([laterSigned, superseded, lapsed]);
  });

  it("has nothing active when every signed one has lapsed", () => {
    expect(agreementBuckets([dpa("signed", -1)], NOW).active).toBeUndefined();
  });
});

describe("removal plan", () => {
  const live = { deletedAt: undefined };
  const engagement = (status: string, deletedAt?: string) => ({ status, deletedAt }) as never;
  it.each<[string, object, unknown[], Dpa[], object]>([
    ["an archived school", { deletedAt: "2026-01-01T00:00:00Z" }, [], [], { mode: "already_archived" }],
    ["nothing on file", live, [], [dpa("draft"), dpa("pending_signature")], { mode: "hard_delete" }],
    ["an open engagement", live, [engagement("photo_day")], [], { mode: "blocked", reasons: ["has_open_engagements"] }],
    ["an open engagement that was removed", live, [engagement("photo_day", "2026-02-01T00:00:00Z")], [], { mode: "archive", reasons: ["has_engagements"] }],
    ["only a complete engagement", live, [engagement("complete")], [], { mode: "archive", reasons: ["has_engagements"] }],
    ["an executed agreement", live, [], [dpa("superseded")], { mode: "archive", reasons: ["has_executed_dpas"] }],
    ["both", live, [engagement("complete")], [dpa("signed")], { mode: "archive", reasons: ["has_engagements", "has_executed_dpas"] }],
  ])("%s", (_name, school, engagements, dpas, plan) => {
    expect(removalPlan(school as never, engagements as never, dpas)).toEqual(plan);
  });
});

describe("signed agreement file name", () => {
  it.each([
    ["  Maple  Grove Elementary ", "2026-08-01T00:00:00Z", "Maple_Grove_Elementary_DPA_2026.pdf"],
    ["St. Mary's K-8", "2025-12-31T23:30:00-05:00", "St_Marys_K-8_DPA_2026.pdf"],
    ["École Saint-Jean", "2026-01-01T00:00:00Z", "École_Saint-Jean_DPA_2026.pdf"],
    [" !!! & ?? ", "2026-08-01T00:00:00Z", "Signed_DPA_2026.pdf"],
    ["Oak", "not a time", "Oak_DPA_unknown.pdf"],
  ])("%j from %s", (name, startsAt, expected) => {
    expect(signedDpaFileName(name, startsAt)).toBe(expected);
  });
});

describe("signed document frame", () => {
  it.each([
    ["https://files.example/dpa.pdf?sig=1", "https://files.example/dpa.pdf?sig=1#toolbar=1&navpanes=0"],
    ["http://127.0.0.1:4000/__files/a.pdf", "http://127.0.0.1:4000/__files/a.pdf#toolbar=1&navpanes=0"],
    ["javascript:alert(1)", undefined],
    ["data:application/pdf;base64,JVBERi0=", undefined],
    ["file:///etc/passwd", undefined],
    [undefined, undefined],
  ])("%s", (url, expected) => {
    expect(signedDocumentFrameUrl(url)).toBe(expected);
  });
});

describe("agreement start body", () => {
  it("carries the school's state as addendum, the template and the consent version", () => {
    expect(startAgreementBody({ id: SCHOOL, state: "CA" })).toEqual({
      schoolId: SCHOOL,
      stateAddenda: ["CA"],
      templateVersion: "1.0.0",
      photographerSigningConsent: { perDpaConsentVersion: "per-dpa-consent-2026-04" },
    });
    expect(startAgreementBody({ id: SCHOOL, state: "" as never }).stateAddenda).toEqual([]);
  });
});

describe("school list filter", () => {
  const school = (name: string, contactEmail: string) =>
    schoolSchema.parse({
      id: crypto.randomUUID(),
      photographerId: crypto.randomUUID(),
      name,
      address: "1 Main St",
      city: "Springfield",
      state: "IL",
      zipCode: "62701",
      contacts: [{ firstName: "Pat", lastName: "Lee", email: contactEmail }],
      createdAt: "2026-01-01T00:00:00Z",
      updatedAt: "2026-01-01T00:00:00Z",
    });
  const schools = [school("Oak Ridge", "pat@oak.org"), school("Birch Hill", "kim@birch.org")];
  it.each([
    ["", ["Birch Hill", "Oak Ridge"]],
    ["KIM@", ["Birch Hill"]],
    ["springfield", ["Birch Hill", "Oak Ridge"]],
    [" oak", []],
  ])("query %j", (query, names) => {
    expect(filterSchools(schools, query).map((s) => s.name)).toEqual(names);
  });
});

describe("records", () => {
  it("refuses a lower-case state and a consent version it does not know", () => {
    const base = { id: SCHOOL, photographerId: OTHER, name: "A", address: "B", city: "C", zipCode: "12345", contacts: [], createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z" };
    expect(schoolSchema.safeParse({ ...base, state: "IL" }).success).toBe(true);
    expect(schoolSchema.safeParse({ ...base, state: "il" }).success).toBe(false);
    expect(dpaSchema.shape.photographerSignature.shape.perDpaConsentVersion.safeParse("per-dpa-consent-2025-01").success).toBe(false);
  });
});

describe("the list's keyboard position", () => {
  it("moves by row, by page and to either end, never past the ends", () => {
    const cases: [key: string, current: number, count: number, pageRows: number, next: number | null][] = [
      ["ArrowDown", 3, 10, 4, 4],
      ["ArrowDown", 9, 10, 4, 9],
      ["ArrowUp", 0, 10, 4, 0],
      ["PageDown", 3, 10, 4.8, 7],
      ["PageDown", 8, 10, 4, 9],
      ["PageUp", 2, 10, 4, 0],
      // A viewport lower than a row still moves one row a page.
      ["PageDown", 3, 10, 0.5, 4],
      ["Home", 7, 10, 4, 0],
      ["End", 0, 500, 4, 499],
      ["Enter", 3, 10, 4, null],
      ["End", 0, 0, 4, null],
    ];
    expect(cases.map(([key, current, count, pageRows]) => rowIndexForKey(key, current, count, pageRows))).toEqual(cases.map((c) => c[4]));
  });

  it("keeps the focused row rendered beside the rows in view", () => {
    const range = { startIndex: 10, endIndex: 14, overscan: 1, count: 500 };
    expect(rangeKeeping(499)(range)).toEqual([9, 10, 11, 12, 13, 14, 15, 499]);
    expect(rangeKeeping(0)(range)).toEqual([0, 9, 10, 11, 12, 13, 14, 15]);
    expect(rangeKeeping(12)(range)).toEqual([9, 10, 11, 12, 13, 14, 15]);
  });
});
