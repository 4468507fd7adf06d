// What the Business Information form sends: only what changed, or nothing
// at all while the form is not acceptable.
import { isValidWebsite, normalizeWebsite, stripUrlScheme, type AddressFormValue, type PhotographerProfile } from "@lumenfold/workspace-ui";

import { addressChanged, formToProfileAddress, profileAddressToForm } from "./address-conversions";
import { businessNameToStore, dbaOf } from "./business-name";
import { formatPhone, normalizePhone } from "./phone";
import type { ProfilePatch } from "./profile-merge";

export interface BusinessForm {
  legalName: string;
  dba: string;
  phone: string;
  website: string;
  address: AddressFormValue;
  signingName: string;
  signingTitle: string;
}

type BusinessProfile = Pick<PhotographerProfile, "legalBusinessName" | "businessName" | "phone" | "website" | "businessAddress" | "signingAuthority">;

export function businessFormOf(profile: BusinessProfile): BusinessForm {
  return {
    legalName: profile.legalBusinessName ?? "",
    dba: dbaOf(profile),
    phone: formatPhone(profile.phone ?? ""),
    website: stripUrlScheme(profile.website ?? ""),
    address: profileAddressToForm(profile.businessAddress),
    signingName: profile.signingAuthority?.name ?? "",
    signingTitle: profile.signingAuthority?.title ?? "",
  };
}

const addressBlank = (address: AddressFormValue) =>
  [address.street1, address.street2, address.city, address.state, address.postalCode].every((part) => part.trim() === "");

/** The patch to send, or null when the form may not be saved. */
export function businessPatch(profile: BusinessProfile, form: BusinessForm): ProfilePatch | null {
  const legalName = form.legalName.trim();
  if (legalName === "") return null;
  const website = normalizeWebsite(form.website);
  if (website !== "" && !isValidWebsite(website)) return null;
  const leaveAddress = profile.businessAddress === undefined && addressBlank(form.address);
  const address = leaveAddress ? null : formToProfileAddress(form.address);
  if (!leaveAddress && address === null) return null;
  // Who signs for the business: both parts or neither.
  const signingName = form.signingName.trim();
  const signingTitle = form.signingTitle.trim();
  const hadAuthority = profile.signingAuthority !== undefined;
  if ((signingName === "") !== (signingTitle === "") || (hadAuthority && signingName === "")) return null;

  const patch: ProfilePatch = {};
  if (legalName !== (profile.legalBusinessName ?? "")) patch.legalBusinessName = legalName;
  const businessName = businessNameToStore(form.dba, legalName);
  if (businessName !== profile.businessName) patch.businessName = businessName;
  const phone = normalizePhone(form.phone);
  if (phone !== (profile.phone ?? "")) patch.phone = phone === "" ? null : phone;
  if (website !== (profile.website ?? "")) patch.website = website === "" ? null : website;
  if (address !== null && addressChanged(profile.businessAddress, address)) patch.businessAddress = address;
  if (signingName !== "" && (signingName !== profile.signingAuthority?.name || signingTitle !== profile.signingAuthority?.title)) {
    patch.signingAuthority = { name: signingName, title: signingTitle };
  }
  return patch;
}

/** street1, street2, then "City, ST 12345". */
export function addressLines(address: PhotographerProfile["businessAddress"]): string[] {
  if (address === undefined) return [];
  const lines = [address.street1];
  if (address.street2 !== undefined && address.street2 !== "") lines.push(address.street2);
  lines.push(`${address.city}, ${address.state} ${address.postalCode}`);
  return lines;
}
