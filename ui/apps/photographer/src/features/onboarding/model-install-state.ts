// Per-model install states as the core reports them, and the phase of the
// whole install over the required models.
import { z } from "zod";

export const modelManifestSchema = z.object({
  totalBytes: z.number().nonnegative(),
  presignTtlSeconds: z.number().nonnegative(),
  models: z.array(
    z.object({
      id: z.string().min(1),
      version: z.string(),
      sha256: z.string(),
      bytes: z.number().nonnegative(),
      localFilename: z.string(),
      required: z.boolean(),
      downloadUrl: z.string().min(1),
    }),
  ),
});

export type ModelManifest = z.output<typeof modelManifestSchema>;
export type ManifestModel = ModelManifest["models"][number];

export type ModelState =
  | { kind: "pending" }
  | { kind: "downloading"; bytesDownloaded: number; bytesTotal: number }
  | { kind: "verifying" }
  | { kind: "ready" }
  | { kind: "failed"; reason: string };

export type InstallPhase = "pending" | "downloading" | "verifying" | "ready" | "failed";

export const modelProgressEventSchema = z.object({
  modelId: z.string(),
  phase: z.discriminatedUnion("kind", [
    z.object({ kind: z.literal("downloading"), bytes_downloaded: z.number().nonnegative(), bytes_total: z.number().nonnegative() }),
    z.object({ kind: z.literal("verifying") }),
    z.object({ kind: z.literal("ready") }),
    z.object({ kind: z.literal("failed"), reason: z.string() }),
  ]),
});

export type ModelProgressEvent = z.output<typeof modelProgressEventSchema>;

export function stateOfEvent(phase: ModelProgressEvent["phase"]): ModelState {
  switch (phase.kind) {
    case "downloading":
      return { kind: "downloading", bytesDownloaded: phase.bytes_downloaded, bytesTotal: phase.bytes_total };
    case "verifying":
      return { kind: "verifying" };
    case "ready":
      return { kind: "ready" };
    case "failed":
      return { kind: "failed", reason: phase.reason };
  }
}

/** Share of the total size that counts as visible download progress. */
const DOWNLOADING_SHARE = 0.005;

export function overallPhase(models: readonly ManifestModel[], states: Readonly<Record<string, ModelState>>): InstallPhase {
  if (models.length === 0) return "pending";
  const required = models.filter((model) => model.required);
  const stateOf = (model: ManifestModel): ModelState => states[model.id] ?? { kind: "pending" };
  if (required.some((model) => stateOf(model).kind === "failed")) return "failed";
  if (required.every((model) => stateOf(model).kind === "ready")) return "ready";
  if (required.some((model) => stateOf(model).kind === "verifying")) return "verifying";
  if (required.some((model) => stateOf(model).kind === "downloading")) return "downloading";
  const total = required.reduce((sum, model) => sum + model.bytes, 0);
  const done = required.reduce((sum, model) => {
    const state = stateOf(model);
    if (state.kind === "ready") return sum + model.bytes;
    if (state.kind === "downloading") return sum + state.bytesDownloaded;
    return sum;
  }, 0);
  return total > 0 && done >= total * DOWNLOADING_SHARE ? "downloading" : "pending";
}

const GIB = 1_073_741_824;

/** Bytes as gigabytes with one decimal, in the interface language. */
export function gigabytes(bytes: number, language: string): string {
  return new Intl.NumberFormat(language, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(bytes / GIB);
}
