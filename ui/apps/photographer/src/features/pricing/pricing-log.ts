import { createLogger } from "@lumenfold/workspace-core";

/** The pricing screen's failures, each with the identifiers of what failed to save. */
export const pricingLog = createLogger("pricing");
