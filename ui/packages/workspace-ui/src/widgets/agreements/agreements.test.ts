import { describe, expect, it } from "vitest";

import { inactiveSince, inviteeName, type DpaLike } from "./dpa-callouts";

describe("agreement callout texts", () => {
  it.each<[string, string, string | undefined, string]>([
    ["first and last name", "Pat", "Reyes", "Pat Reyes"],
    ["no last name", "Pat", undefined, "Pat"],
    ["an empty last name", "Pat", "", "Pat"],
    ["blanks only", " ", " ", "pat@school.example"],
    ["surrounding blanks", " Pat", "Reyes ", "Pat Reyes"],
  ])("an invitee with %s", (_name, first, last, shown) => {
    expect(inviteeName({ contactEmail: "pat@school.example", contactFirstName: first, contactLastName: last })).toBe(shown);
  });

  it("dates a superseded agreement by its update, any other by the end of its term", () => {
    const dpa: DpaLike = { status: "superseded", term: { startsAt: "2026-01-01T00:00:00Z", expiresAt: "2027-01-01T00:00:00Z" }, updatedAt: "2026-05-20T12:00:00Z" };
    expect(inactiveSince(dpa)).toBe("2026-05-20T12:00:00Z");
    expect(inactiveSince({ ...dpa, status: "term_expired" })).toBe("2027-01-01T00:00:00Z");
  });
});
