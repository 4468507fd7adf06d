// The service's update policy: a kill switch that holds every update back,
// and an optional pinned version the fleet stays on.
import { isApiError, type ApiClient } from "@lumenfold/api-client";
import type { Logger } from "@lumenfold/workspace-core";
import { z } from "zod";

export const UPDATE_POLICY_PATH = "/api/photographer/update-status";

export const updatePolicySchema = z.object({
  paused: z.boolean(),
  channel: z.enum(["stable", "beta"]),
  pinnedVersion: z.string().nullable(),
});

export type UpdatePolicy = z.output<typeof updatePolicySchema>;

export type UpdateDecision = "allow" | "paused" | "pinnedMismatch";

/** Trimmed, with one leading "v" or "V" dropped. */
export function normalizeVersion(version: string): string {
  const trimmed = version.trim();
  return trimmed.startsWith("v") || trimmed.startsWith("V") ? trimmed.slice(1) : trimmed;
}

export function decideUpdate(policy: UpdatePolicy, candidateVersion: string): UpdateDecision {
  if (policy.paused) return "paused";
  if (policy.pinnedVersion !== null && normalizeVersion(policy.pinnedVersion) !== normalizeVersion(candidateVersion)) {
    return "pinnedMismatch";
  }
  return "allow";
}

export const POLICY_TIMEOUT_MESSAGE = "update policy request timed out";

/**
 * The policy, or null when it cannot be had in time: the request races a
 * timer, and the loser is cancelled. Every failure is logged and counts as
 * no policy, so an update never installs without one.
 */
export async function fetchUpdatePolicy(client: ApiClient, timeoutMs: number, log: Logger): Promise<UpdatePolicy | null> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Error(POLICY_TIMEOUT_MESSAGE));
    }, timeoutMs);
  });
  try {
    const result = await Promise.race([client.get(UPDATE_POLICY_PATH, updatePolicySchema, { signal: controller.signal }), timeout]);
    return result.data;
  } catch (error) {
    log.warn("update policy unavailable; skipping update", {
      errorName: error instanceof Error ? error.name : typeof error,
      httpStatus: isApiError(error) ? error.status : null,
    });
    return null;
  } finally {
    clearTimeout(timer);
  }
}
