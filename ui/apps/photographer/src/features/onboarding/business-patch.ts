// What the business step saves: the whole set of business details, with the
// names from the welcome step.
import { isValidWebsite, normalizeWebsite, stripUrlScheme, type AddressFormValue, type PhotographerProfile } from "@lumenfold/workspace-ui";

import { formToProfileAddress, profileAddressToForm } from "../profile/address-conversions";
import { businessNameToStore, dbaOf } from "../profile/business-name";
import { isValidPhone, normalizePhone } from "../profile/phone";
import type { ProfilePatch } from "../profile/profile-merge";
import type { EnteredNames } from "./steps";

export interface BusinessStepForm {
  legalName: string;
  dba: string;
  phone: string;
  website: string;
  address: AddressFormValue;
  signingName: string;
  signingTitle: string;
}

export function businessStepFormOf(profile: PhotographerProfile | undefined): BusinessStepForm {
  const legalName = profile?.legalBusinessName ?? (profile?.businessName || "");
  return {
    legalName,
    dba: profile === undefined ? "" : dbaOf({ businessName: profile.businessName, legalBusinessName: legalName }),
    phone: profile?.phone ?? "",
    website: stripUrlScheme(profile?.website ?? ""),
    address: profileAddressToForm(profile?.businessAddress),
    signingName: profile?.signingAuthority?.name ?? "",
    signingTitle: profile?.signingAuthority?.title ?? "",
  };
}

export interface BusinessStepErrors {
  legalName: boolean;
  address: boolean;
  phone: boolean;
  website: boolean;
  signingName: boolean;
  signingTitle: boolean;
}

export function businessStepErrors(form: BusinessStepForm): BusinessStepErrors {
  const website = normalizeWebsite(form.website);
  return {
    legalName: form.legalName.trim() === "",
    address: formToProfileAddress(form.address) === null,
    phone: form.phone.trim() !== "" && !isValidPhone(form.phone),
    website: website !== "" && !isValidWebsite(website),
    signingName: form.signingName.trim() === "",
    signingTitle: form.signingTitle.trim() === "",
  };
}

/** The patch to save, or null while the form has an error. */
export function businessStepPatch(profile: PhotographerProfile | undefined, entered: EnteredNames | null, form: BusinessStepForm): ProfilePatch | null {
  const errors = businessStepErrors(form);
  if (Object.values(errors).some(Boolean)) return null;
  const address = formToProfileAddress(form.address);
  if (address === null) return null;
  const legalName = form.legalName.trim();
  const patch: ProfilePatch = {
    firstName: (entered?.firstName ?? profile?.firstName ?? "").trim(),
    lastName: (entered?.lastName ?? profile?.lastName ?? "").trim(),
    businessName: businessNameToStore(form.dba, legalName),
    legalBusinessName: legalName,
    businessAddress: address,
    signingAuthority: { name: form.signingName.trim(), title: form.signingTitle.trim() },
  };
  const phone = normalizePhone(form.phone);
  if (form.phone.trim() !== "") patch.phone = phone;
  else if (profile?.phone !== undefined) patch.phone = null;
  const website = normalizeWebsite(form.website);
  if (website !== "") patch.website = website;
  else if (profile?.website !== undefined) patch.website = null;
  return patch;
}
