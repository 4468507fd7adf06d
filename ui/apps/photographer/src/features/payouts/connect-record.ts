// The photographer's payments account as the service reports it, and the
// one-time provider address it hands out for onboarding or the dashboard.
import { dataEnvelope } from "@lumenfold/api-client";
import { z } from "zod";

export const ONBOARDING_STATUSES = ["not_connected", "verification_pending", "action_required", "active"] as const;
export type OnboardingStatus = (typeof ONBOARDING_STATUSES)[number];

export const connectStatusSchema = z.object({
  accountId: z.string().optional(),
  chargesEnabled: z.boolean(),
  payoutsEnabled: z.boolean(),
  detailsSubmitted: z.boolean(),
  onboardingStatus: z.enum(ONBOARDING_STATUSES).optional(),
});
export type ConnectStatus = z.infer<typeof connectStatusSchema>;

export const connectStatusResponseSchema = dataEnvelope(connectStatusSchema);

export const providerLinkSchema = z.object({ url: z.string() });
export const providerLinkResponseSchema = dataEnvelope(providerLinkSchema);

/** Whether an account exists at the provider (a non-empty id). */
export function hasAccount(status: ConnectStatus): boolean {
  return status.accountId !== undefined && status.accountId !== "";
}

/** The service's word when it gives one, else what the flags say. */
export function payoutStatus(status: ConnectStatus): OnboardingStatus {
  if (status.onboardingStatus !== undefined) return status.onboardingStatus;
  if (status.chargesEnabled) return "active";
  return hasAccount(status) ? "action_required" : "not_connected";
}

/** Returning from the provider can change the status only while an account waits for charges. */
export function awaitsProvider(status: ConnectStatus): boolean {
  return hasAccount(status) && !status.chargesEnabled;
}
