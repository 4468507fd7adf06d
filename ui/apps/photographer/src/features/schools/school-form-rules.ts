// The school form's validity and the body it creates a school with.
import type { AddressFormValue } from "@lumenfold/workspace-ui";

import type { SchoolCreateBody } from "./school-api";
import { isSupportedState } from "./school-record";

export interface SchoolFormState {
  valid: boolean;
  /** A state was given that the service does not cover yet. */
  unsupportedState: boolean;
}

export function schoolFormState(name: string, address: AddressFormValue): SchoolFormState {
  const state = address.state.trim();
  const unsupportedState = state !== "" && !isSupportedState(state);
  const valid =
    name.trim() !== "" &&
    address.street1.trim() !== "" &&
    address.city.trim() !== "" &&
    address.postalCode.trim().length >= 5 &&
    isSupportedState(state);
  return { valid, unsupportedState };
}

export function schoolFormBody(clientRequestId: string, name: string, address: AddressFormValue): SchoolCreateBody {
  const body: SchoolCreateBody = {
    clientRequestId,
    name,
    address: address.street1,
    city: address.city,
    state: address.state,
    zipCode: address.postalCode,
    contacts: [],
  };
  if (address.latitude !== undefined) body.latitude = address.latitude;
  if (address.longitude !== undefined) body.longitude = address.longitude;
  if (address.countryCode !== undefined) body.countryCode = address.countryCode;
  return body;
}
