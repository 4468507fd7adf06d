// Conversions between the profile's address, the address form, and the
// service's address shape used by suggestions and schools.
import { validateAddress, type AddressFormValue, type ProfileAddress } from "@lumenfold/workspace-ui";

/** The service's address shape of schools and suggestions. */
export interface ServiceAddress {
  address: string;
  city: string;
  state: string;
  zipCode: string;
  latitude?: number;
  longitude?: number;
  countryCode?: string;
}

export function profileAddressToForm(address: ProfileAddress | undefined): AddressFormValue {
  if (address === undefined) return { street1: "", street2: "", city: "", state: "", postalCode: "" };
  return { street1: address.street1, street2: address.street2 ?? "", city: address.city, state: address.state, postalCode: address.postalCode };
}

/** The validated form as a profile address, or null when it is not valid. */
export function formToProfileAddress(value: AddressFormValue): ProfileAddress | null {
  const result = validateAddress(value);
  if (!result.success) return null;
  const { street1, street2, city, state, postalCode } = result.address;
  return street2 === undefined ? { street1, city, state, postalCode } : { street1, street2, city, state, postalCode };
}

export function serviceAddressToForm(address: ServiceAddress): AddressFormValue {
  const value: AddressFormValue = { street1: address.address, street2: "", city: address.city, state: address.state, postalCode: address.zipCode };
  if (address.latitude !== undefined) value.latitude = address.latitude;
  if (address.longitude !== undefined) value.longitude = address.longitude;
  if (address.countryCode !== undefined) value.countryCode = address.countryCode;
  return value;
}

/** The validated form in the service's shape (street2 joined to the street), or null. */
export function formToServiceAddress(value: AddressFormValue): ServiceAddress | null {
  const result = validateAddress(value);
  if (!result.success) return null;
  const { street1, street2, city, state, postalCode, latitude, longitude, countryCode } = result.address;
  const address: ServiceAddress = { address: street2 === undefined ? street1 : `${street1}, ${street2}`, city, state, zipCode: postalCode };
  if (latitude !== undefined) address.latitude = latitude;
  if (longitude !== undefined) address.longitude = longitude;
  if (countryCode !== undefined) address.countryCode = countryCode;
  return address;
}

/** Whether two profile addresses differ in a part the photographer sees. */
export function addressChanged(stored: ProfileAddress | undefined, next: ProfileAddress): boolean {
  if (stored === undefined) return true;
  return (
    stored.street1 !== next.street1 ||
    (stored.street2 ?? "") !== (next.street2 ?? "") ||
    stored.city !== next.city ||
    stored.state !== next.state ||
    stored.postalCode !== next.postalCode
  );
}
