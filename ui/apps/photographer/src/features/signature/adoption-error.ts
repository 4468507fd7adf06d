// The text a failed adoption shows, from the service's code or status.
import { isApiError } from "@lumenfold/api-client";

export type AdoptionErrorKey =
  | "onboarding.signaturePanel.errors.concurrentUpdate"
  | "onboarding.signaturePanel.authorityMissing"
  | "apiErrors.rateLimited"
  | "apiErrors.sessionExpired"
  | "apiErrors.forbidden"
  | "onboarding.signaturePanel.errors.generic";

export function adoptionErrorKey(error: unknown): AdoptionErrorKey {
  if (isApiError(error)) {
    if (error.code === "CONCURRENT_UPDATE") return "onboarding.signaturePanel.errors.concurrentUpdate";
    if (error.code === "SIGNING_AUTHORITY_REQUIRED") return "onboarding.signaturePanel.authorityMissing";
    if (error.code === "RATE_LIMITED" || error.status === 429) return "apiErrors.rateLimited";
    if (error.status === 401) return "apiErrors.sessionExpired";
    if (error.status === 403) return "apiErrors.forbidden";
  }
  return "onboarding.signaturePanel.errors.generic";
}
