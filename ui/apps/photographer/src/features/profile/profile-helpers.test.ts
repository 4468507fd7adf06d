import { photographerProfileSchema, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { describe, expect, it } from "vitest";

import { profileFixture } from "../../../../../tests/standins/workspace-fixtures";
import { addressChanged, formToProfileAddress, formToServiceAddress, profileAddressToForm, serviceAddressToForm } from "./address-conversions";
import { zipBias } from "./address-suggestions";
import { businessNameToStore, dbaOf } from "./business-name";
import { businessFormOf, businessPatch } from "./business-patch";
import { formatPhone, isValidPhone, normalizePhone } from "./phone";
import { mergeProfile, type ProfilePatch } from "./profile-merge";
import { timeZoneOptions } from "./time-zones";

const base = (): PhotographerProfile =>
  photographerProfileSchema.parse({
    ...profileFixture(),
    phone: "5555550123",
    website: "https://moreau.example",
    messageTemplates: { parentMessage: { type: "doc" } },
    businessAddress: { street1: "1 Elm St", city: "Austin", state: "TX", postalCode: "78701" },
    signingAuthority: { name: "Inés Moreau", title: "Owner" },
  });

describe("mergeProfile", () => {
  const cases: Array<[string, ProfilePatch, (merged: PhotographerProfile, cached: PhotographerProfile) => void]> = [
    ["null phone removes it", { phone: null }, (m) => expect("phone" in m).toBe(false)],
    ["null website removes it", { website: null }, (m) => expect("website" in m).toBe(false)],
    ["absent phone and website stay", { firstName: "Ana" }, (m) => expect([m.phone, m.website, m.firstName]).toEqual(["5555550123", "https://moreau.example", "Ana"])],
    [
      "onboarding steps merge key by key",
      { onboardingStepsCompleted: { signature: "2026-07-01T00:00:00.000Z" } },
      (m, c) => expect(m.onboardingStepsCompleted).toEqual({ ...c.onboardingStepsCompleted, signature: "2026-07-01T00:00:00.000Z" }),
    ],
    ["null parent message removes it", { messageTemplates: { parentMessage: null } }, (m) => expect(m.messageTemplates).toEqual({})],
    ["message templates without a message keep the cached one", { messageTemplates: {} }, (m) => expect(m.messageTemplates).toEqual({ parentMessage: { type: "doc" } })],
    [
      "an address replaces the stored one whole",
      { businessAddress: { street1: "9 Oak Rd", city: "Reno", state: "NV", postalCode: "89501" } },
      (m) => expect(m.businessAddress).toEqual({ street1: "9 Oak Rd", city: "Reno", state: "NV", postalCode: "89501" }),
    ],
    ["an undefined field changes nothing", { businessName: undefined, donationPercentStandard: 10 }, (m, c) => expect([m.businessName, m.donationPercentStandard]).toEqual([c.businessName, 10])],
    ["onboarding completion may be set back to null", { onboardingCompletedAt: null }, (m) => expect(m.onboardingCompletedAt).toBeNull()],
  ];
  it.each(cases)("%s", (_name, patch, check) => {
    const cached = base();
    const snapshot = structuredClone(cached);
    check(mergeProfile(cached, patch), cached);
    expect(cached).toEqual(snapshot);
  });
});

describe("phone", () => {
  it.each([
    ["(555) 555-0123", "5555550123", "(555) 555-0123", false],
    ["+1 212 555 0199", "12125550199", "1 (212) 555-0199", true],
    ["212-555-0199", "2125550199", "(212) 555-0199", true],
    ["", "", "", false],
    ["call me", "", "", false],
    ["1234567890123456789", "123456789012345", "1 23456789012345", false],
  ])("%j → %j, %j, valid %s", (input, digits, formatted, valid) => {
    expect(normalizePhone(input)).toBe(digits);
    expect(formatPhone(input)).toBe(formatted);
    expect(isValidPhone(input)).toBe(valid);
  });
});

describe("address conversions", () => {
  it("round-trips a profile address and drops a blank second line", () => {
    const stored = { street1: "1 Elm St", city: "Austin", state: "TX", postalCode: "78701" };
    expect(profileAddressToForm(stored)).toEqual({ ...stored, street2: "" });
    expect(profileAddressToForm(undefined)).toEqual({ street1: "", street2: "", city: "", state: "", postalCode: "" });
    expect(formToProfileAddress({ ...stored, street2: "   " })).toEqual(stored);
    expect(formToProfileAddress({ ...stored, street2: " Apt 2 ", state: "tx" })).toEqual({ ...stored, street2: "Apt 2" });
    expect(formToProfileAddress({ ...stored, street2: "", postalCode: "787" })).toBeNull();
  });

  it("converts the service's address shape both ways", () => {
    const service = { address: "5 Pine Ln", city: "Boise", state: "ID", zipCode: "83702", latitude: 43.6, longitude: -116.2, countryCode: "US" };
    const form = serviceAddressToForm(service);
    expect(form).toEqual({ street1: "5 Pine Ln", street2: "", city: "Boise", state: "ID", postalCode: "83702", latitude: 43.6, longitude: -116.2, countryCode: "US" });
    expect(formToServiceAddress(form)).toEqual(service);
    expect(formToServiceAddress({ ...form, street2: "Suite 4" })?.address).toBe("5 Pine Ln, Suite 4");
  });

  it("counts an absent second line as empty when comparing", () => {
    const stored = { street1: "1 Elm St", city: "Austin", state: "TX", postalCode: "78701" };
    expect(addressChanged(stored, { ...stored, street2: "" })).toBe(false);
    expect(addressChanged(stored, { ...stored, city: "Dallas" })).toBe(true);
    expect(addressChanged(undefined, stored)).toBe(true);
  });
});

describe("names, ZIP bias and time zones", () => {
  it.each([
    [{ businessName: "Moreau Portraits", legalBusinessName: "Moreau LLC" }, "Moreau Portraits"],
    [{ businessName: "Moreau LLC", legalBusinessName: "Moreau LLC" }, ""],
    [{ businessName: "Moreau", legalBusinessName: undefined }, "Moreau"],
  ])("DBA of %j is %j", (profile, dba) => expect(dbaOf(profile)).toBe(dba));

  it("stores the trimmed DBA, else the trimmed legal name", () => {
    expect(businessNameToStore("  Sunny  ", "Sunny LLC")).toBe("Sunny");
    expect(businessNameToStore("   ", " Sunny LLC ")).toBe("Sunny LLC");
  });

  it.each([
    [" 62701-1234", "62701"],
    ["6270", undefined],
    ["A2701", undefined],
    [null, undefined],
  ])("ZIP bias of %j is %j", (zip, bias) => expect(zipBias(zip)).toBe(bias));

  it("adds a stored zone the web view lacks and sorts the list", () => {
    expect(timeZoneOptions(["America/New_York", "Europe/Paris"], "America/Adak")).toEqual(["America/Adak", "America/New_York", "Europe/Paris"]);
    expect(timeZoneOptions(["Europe/Paris"], "Europe/Paris")).toEqual(["Europe/Paris"]);
  });
});

describe("businessPatch", () => {
  const profile = base();
  const form = () => businessFormOf(profile);

  it("starts from the stored values and sends nothing unchanged", () => {
    expect(form()).toMatchObject({ legalName: "Moreau Portraits LLC", dba: "Moreau Portraits", phone: "(555) 555-0123", website: "moreau.example" });
    expect(businessPatch(profile, form())).toEqual({});
  });

  it.each<[string, (f: ReturnType<typeof form>) => void, ProfilePatch | null]>([
    ["cleared phone sends null", (f) => (f.phone = ""), { phone: null }],
    ["cleared website sends null", (f) => (f.website = ""), { website: null }],
    ["DBA equal to the legal name stores the legal name", (f) => (f.dba = "Moreau Portraits LLC"), { businessName: "Moreau Portraits LLC" }],
    ["blank DBA stores the legal name", (f) => (f.dba = " "), { businessName: "Moreau Portraits LLC" }],
    ["blank legal name refuses", (f) => (f.legalName = "  "), null],
    ["invalid website refuses", (f) => (f.website = "moreau"), null],
    ["invalid address refuses", (f) => (f.address = { ...f.address, postalCode: "7" }), null],
    ["only the changed street is sent", (f) => (f.address = { ...f.address, street1: "2 Elm St" }), { businessAddress: { street1: "2 Elm St", city: "Austin", state: "TX", postalCode: "78701" } }],
    ["a new signing title sends both parts", (f) => (f.signingTitle = "Director"), { signingAuthority: { name: "Inés Moreau", title: "Director" } }],
    ["a signing name without a title refuses", (f) => (f.signingTitle = ""), null],
  ])("%s", (_name, edit, expected) => {
    const f = form();
    edit(f);
    expect(businessPatch(profile, f)).toEqual(expected);
  });

  it("leaves the address alone when a profile without one has all fields blank", () => {
    const { businessAddress: _address, ...rest } = profile;
    const bare = rest as PhotographerProfile;
    const f = businessFormOf(bare);
    f.address = { street1: "1 Elm", street2: "", city: "", state: "", postalCode: "" };
    expect(businessPatch(bare, f)).toBeNull();
    f.address = { street1: " ", street2: "", city: "", state: "", postalCode: "" };
    expect(businessPatch(bare, f)).toEqual({});
  });
});
