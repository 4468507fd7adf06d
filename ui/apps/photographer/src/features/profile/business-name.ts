// The "doing business as" name: shown only when it differs from the legal
// name, and stored as the business name (the legal name when left blank).
import type { PhotographerProfile } from "@lumenfold/workspace-ui";

export function dbaOf(profile: Pick<PhotographerProfile, "businessName" | "legalBusinessName">): string {
  return profile.businessName !== profile.legalBusinessName ? profile.businessName : "";
}

export function businessNameToStore(dba: string, legalName: string): string {
  const trimmed = dba.trim();
  return trimmed !== "" ? trimmed : legalName.trim();
}
