/// <reference types="node" />
// The stand-in's onboarding paths: recording the terms, adopting a
// signature and the list of face models to install. A local build's
// stand-in also plays the object storage of the face models: it serves the
// stand-in models its build wrote, and its manifest lists them.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";

import type { Hono } from "hono";
import { z } from "zod";

import type { WorkspaceState } from "./workspace-routes";

export interface OnboardingState {
  modelManifest: ModelManifestFixture;
  /** The PNG bytes of every adopted signature, oldest first. */
  adoptedSignatures: Buffer[];
}

export type ModelManifestFixture = ReturnType<typeof modelManifestFixture>;

const MODEL = (id: string, bytes: number, required = true) => ({
  id,
  version: "1.0.0",
  sha256: createHash("sha256").update(id).digest("hex"),
  bytes,
  localFilename: `${id}.onnx`,
  required,
  downloadUrl: `https://models.example-bucket.s3.amazonaws.com/${id}.onnx?X-Amz-Signature=standin`,
});

export function modelManifestFixture() {
  const models = [MODEL("centerface", 2_000_000), MODEL("face_landmarker", 4_000_000), MODEL("eye_state", 1_000_000), MODEL("expression", 3_000_000)];
  return { totalBytes: models.reduce((sum, model) => sum + model.bytes, 0), presignTtlSeconds: 900, models };
}

/** Where the stand-in serves the model files, as an object-storage bucket would. */
const SERVED_MODELS_PATH = "/object-storage/models/";

/** One face model the stand-in serves: its manifest entry's facts and its bytes. */
export interface ServedModel {
  id: string;
  localFilename: string;
  sha256: string;
  bytes: number;
  data: Buffer;
}

const servedModelList = z.array(z.object({ id: z.string().min(1), localFilename: z.string().regex(/^[\w.-]+\.onnx$/) })).min(1);

/**
 * The models a local build wrote for its stand-in (`models.json` in
 * `dir` names them in catalogue order); digests and sizes are taken from
 * the files themselves.
 */
export function loadServedModels(dir: string): ServedModel[] {
  const listed = servedModelList.parse(JSON.parse(readFileSync(join(dir, "models.json"), "utf8")));
  return listed.map(({ id, localFilename }) => {
    const data = readFileSync(join(dir, localFilename));
    return { id, localFilename, sha256: createHash("sha256").update(data).digest("hex"), bytes: data.length, data };
  });
}

/** The manifest of the served models, their addresses on the stand-in's own origin. */
export function servedModelManifest(models: ServedModel[], origin: string) {
  const entries = models.map(({ id, localFilename, sha256, bytes }) => ({
    id,
    version: "standin",
    sha256,
    bytes,
    localFilename,
    required: true,
    downloadUrl: `${origin}${SERVED_MODELS_PATH}${localFilename}`,
  }));
  return { totalBytes: entries.reduce((sum, model) => sum + model.bytes, 0), presignTtlSeconds: 900, models: entries };
}

export function freshOnboardingState(): OnboardingState {
  return { modelManifest: modelManifestFixture(), adoptedSignatures: [] };
}

const PNG_PREFIX = "data:image/png;base64,";
const PNG_MAGIC = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const MAX_SIGNATURE_BYTES = 1_000_000;

const adoptionBody = z.strictObject({
  signatureDataUrl: z.string().startsWith(PNG_PREFIX).max(PNG_PREFIX.length + Math.ceil(MAX_SIGNATURE_BYTES / 3) * 4),
  intentAttestationVersion: z.literal("adopted-2026-04"),
  adoptedAuthorityEmail: z.email(),
});

const error = (code: string, message: string) => ({ error: { code, message } });

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerOnboardingRoutes(app: Hono<any>, state: () => WorkspaceState & OnboardingState, servedModels: ServedModel[] = []): void {
  app.get("/api/photographer/model-manifest", (c) =>
    c.json({ data: servedModels.length > 0 ? servedModelManifest(servedModels, new URL(c.req.url).origin) : state().modelManifest }),
  );
  // The model files, as object storage answers a presigned GET: no bearer.
  app.get(`${SERVED_MODELS_PATH}:file`, (c) => {
    const model = servedModels.find((m) => m.localFilename === c.req.param("file"));
    if (model === undefined) return c.json(error("NOT_FOUND", "No such object"), 404);
    return c.body(new Uint8Array(model.data), 200, { "content-type": "application/octet-stream" });
  });

  // Controls for runs against the real window, on the seeded photographer's
  // account: fields laid over the stored profile, and the size of each
  // adopted signature image (its PNG header).
  app.post("/__control/profile", (c) => {
    const body: unknown = c.get("body");
    if (typeof body !== "object" || body === null || Array.isArray(body)) return c.json(error("VALIDATION_ERROR", "Body must be an object"), 400);
    state().profile = { ...(state().profile as Record<string, unknown>), ...(body as Record<string, unknown>) };
    return c.json({ data: state().profile });
  });
  app.get("/__control/signatures", (c) =>
    c.json({ data: state().adoptedSignatures.map((png) => ({ bytes: png.length, width: png.length >= 24 ? png.readUInt32BE(16) : 0, height: png.length >= 24 ? png.readUInt32BE(20) : 0 })) }),
  );

  app.post("/api/photographer/tos-acceptance", (c) => {
    if (c.get("body") !== undefined) return c.json(error("VALIDATION_ERROR", "This request takes no body"), 400);
    const profile = state().profile as Record<string, unknown>;
    const name = `${String(profile.firstName ?? "")} ${String(profile.lastName ?? "")}`.trim();
    const now = new Date().toISOString();
    const next = {
      ...profile,
      tosAcceptance: {
        acceptedAt: now,
        acceptedIp: "203.0.113.7",
        acceptedUserAgent: c.req.header("user-agent") || "unknown",
        acceptedAuthorityName: name === "" ? "Account holder" : name,
        acceptedAuthorityTitle: "Account holder",
        acceptedAuthorityEmail: String(profile.contactEmail ?? state().accountEmail),
        version: "tos-2026-05",
      },
      onboardingStepsCompleted: { ...(profile.onboardingStepsCompleted as object | undefined), terms: now },
      updatedAt: now,
    };
    state().profile = next;
    return c.json({ data: next });
  });

  app.post("/api/photographer/signature", (c) => {
    const parsed = adoptionBody.safeParse(c.get("body"));
    if (!parsed.success) return c.json(error("VALIDATION_ERROR", "Request body is invalid"), 400);
    const png = Buffer.from(parsed.data.signatureDataUrl.slice(PNG_PREFIX.length), "base64");
    if (png.length < PNG_MAGIC.length || !png.subarray(0, PNG_MAGIC.length).equals(PNG_MAGIC)) {
      return c.json(error("VALIDATION_ERROR", "The signature is not a PNG image"), 400);
    }
    const profile = state().profile as Record<string, unknown>;
    const authority = profile.signingAuthority as { name: string; title: string } | undefined;
    if (authority === undefined) return c.json(error("SIGNING_AUTHORITY_REQUIRED", "Set a signing authority first"), 409);
    const sha = createHash("sha256").update(png).digest("hex");
    const now = new Date().toISOString();
    state().adoptedSignatures.push(png);
    const next = {
      ...profile,
      signatureAdoption: {
        signatureS3Key: `signatures/${sha}.png`,
        signatureSha256: sha,
        adoptedAt: now,
        adoptedIp: "203.0.113.7",
        adoptedUserAgent: c.req.header("user-agent") || "unknown",
        adoptedAuthorityName: authority.name,
        adoptedAuthorityTitle: authority.title,
        adoptedAuthorityEmail: parsed.data.adoptedAuthorityEmail,
        intentAttestationVersion: parsed.data.intentAttestationVersion,
      },
      onboardingStepsCompleted: { ...(profile.onboardingStepsCompleted as object | undefined), signature: now },
      updatedAt: now,
    };
    state().profile = next;
    return c.json({ data: next });
  });
}
