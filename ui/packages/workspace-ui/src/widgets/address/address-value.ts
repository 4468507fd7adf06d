// The US postal address as a form holds it, its validation, and the
// suggestions the service offers for it.
import { z } from "zod";

import { US_STATE_CODES } from "./us-states";

export interface AddressFormValue {
  street1: string;
  street2: string;
  city: string;
  state: string;
  postalCode: string;
  latitude?: number;
  longitude?: number;
  countryCode?: string;
}

export const EMPTY_ADDRESS: AddressFormValue = { street1: "", street2: "", city: "", state: "", postalCode: "" };

export interface ValidatedAddress {
  street1: string;
  street2?: string;
  city: string;
  state: string;
  postalCode: string;
  latitude?: number;
  longitude?: number;
  countryCode?: string;
}

export type AddressField = "street1" | "city" | "state" | "postalCode";
export type AddressFieldError = "required" | "invalid";
export type AddressErrors = Partial<Record<AddressField, AddressFieldError>>;

export type AddressValidation = { success: true; address: ValidatedAddress } | { success: false; errors: AddressErrors };

export const ZIP_CODE = /^\d{5}(-\d{4})?$/;

export function validateAddress(value: AddressFormValue): AddressValidation {
  const street1 = value.street1.trim();
  const street2 = value.street2.trim();
  const city = value.city.trim();
  const state = value.state.trim().toUpperCase();
  const postalCode = value.postalCode.trim();
  const errors: AddressErrors = {};
  if (street1 === "") errors.street1 = "required";
  if (city === "") errors.city = "required";
  if (state === "") errors.state = "required";
  else if (!US_STATE_CODES.has(state)) errors.state = "invalid";
  if (postalCode === "") errors.postalCode = "required";
  else if (!ZIP_CODE.test(postalCode)) errors.postalCode = "invalid";
  if (Object.keys(errors).length > 0) return { success: false, errors };
  const address: ValidatedAddress = street2 === "" ? { street1, city, state, postalCode } : { street1, street2, city, state, postalCode };
  if (value.latitude !== undefined) address.latitude = value.latitude;
  if (value.longitude !== undefined) address.longitude = value.longitude;
  if (value.countryCode !== undefined) address.countryCode = value.countryCode;
  return { success: true, address };
}

/** A stored address back into the form's shape (absent parts empty). */
export function addressToFormValue(address: ValidatedAddress | null | undefined): AddressFormValue {
  if (address === null || address === undefined) return { ...EMPTY_ADDRESS };
  const value: AddressFormValue = {
    street1: address.street1,
    street2: address.street2 ?? "",
    city: address.city,
    state: address.state,
    postalCode: address.postalCode,
  };
  if (address.latitude !== undefined) value.latitude = address.latitude;
  if (address.longitude !== undefined) value.longitude = address.longitude;
  if (address.countryCode !== undefined) value.countryCode = address.countryCode;
  return value;
}

export const addressSuggestionSchema = z.object({
  id: z.string(),
  label: z.string(),
  name: z.string().min(1).optional(),
  secondary: z.string().optional(),
  address: z.object({
    street1: z.string(),
    street2: z.string().optional(),
    city: z.string(),
    state: z.string(),
    postalCode: z.union([z.string().regex(ZIP_CODE), z.literal("")]),
    latitude: z.number().min(-90).max(90).optional(),
    longitude: z.number().min(-180).max(180).optional(),
    countryCode: z.string().length(2).optional(),
  }),
});

export type AddressSuggestion = z.infer<typeof addressSuggestionSchema>;

/**
 * The form value after a suggestion was chosen: its address replaces the
 * street, city, state, ZIP code and position; street2 only when it has one.
 */
export function applySuggestion(value: AddressFormValue, suggestion: AddressSuggestion): AddressFormValue {
  const { address } = suggestion;
  const next: AddressFormValue = {
    street1: address.street1,
    street2: address.street2 !== undefined && address.street2 !== "" ? address.street2 : value.street2,
    city: address.city,
    state: address.state,
    postalCode: address.postalCode,
  };
  if (address.latitude !== undefined) next.latitude = address.latitude;
  if (address.longitude !== undefined) next.longitude = address.longitude;
  if (address.countryCode !== undefined) next.countryCode = address.countryCode;
  return next;
}
