// The service's update policy for the self-update banner: GET
// "/api/photographer/update-status", answered without a "data" wrapper. A
// test changes it with `setUpdatePolicy`; a reset of the stand-in brings
// back the default (not paused, stable, nothing pinned).
import type { Hono } from "hono";

import type { ServiceStandin } from "./service";

export interface UpdatePolicyAnswer {
  paused: boolean;
  channel: "stable" | "beta";
  pinnedVersion: string | null;
}

const DEFAULT_POLICY: UpdatePolicyAnswer = { paused: false, channel: "stable", pinnedVersion: null };

// Keyed by the stand-in's state object, which every reset replaces.
const policies = new WeakMap<object, UpdatePolicyAnswer>();

export function updatePolicyOf(standin: ServiceStandin): UpdatePolicyAnswer {
  return policies.get(standin.state) ?? DEFAULT_POLICY;
}

export function setUpdatePolicy(standin: ServiceStandin, change: Partial<UpdatePolicyAnswer>): void {
  policies.set(standin.state, { ...updatePolicyOf(standin), ...change });
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerUpdateStatus(app: Hono<any>, standin: ServiceStandin): void {
  app.get("/api/photographer/update-status", (c) => c.json(updatePolicyOf(standin)));
}
