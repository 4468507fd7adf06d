// Phone numbers as the profile keeps them (digits only, at most 15) and as
// US numbers are shown and checked.
import { AsYouType, parsePhoneNumberFromString } from "libphonenumber-js";

export const PHONE_MAX_DIGITS = 15;

export function normalizePhone(text: string): string {
  return text.replace(/\D/g, "").slice(0, PHONE_MAX_DIGITS);
}

export function formatPhone(text: string): string {
  const digits = normalizePhone(text);
  if (digits === "") return "";
  const formatted = new AsYouType("US").input(digits);
  return formatted === "" ? digits : formatted;
}

export function isValidPhone(text: string): boolean {
  const digits = normalizePhone(text);
  if (digits === "") return false;
  return parsePhoneNumberFromString(digits, "US")?.isValid() === true;
}
