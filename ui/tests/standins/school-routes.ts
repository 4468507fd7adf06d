// The stand-in's schools, their contacts and data processing agreements,
// kept per stand-in state so a reset starts them afresh. The control path
// "/__control/dpas/:dpaId/sign" signs a pending agreement as a school
// contact would through the signing link; "/__control/dpas/signed" issues
// and signs one at once (runs against the real window start from it). The
// signed documents are served as a one-page PDF.
import type { Context, Hono } from "hono";
import { z } from "zod";

import { PHOTOGRAPHER_ID, SCHOOL_ID } from "./fixtures";

const at = "2026-09-14T08:30:00.000Z";
const HEX = "a".repeat(64);

// What the service accepts (strict, so an unknown field is refused).
const contactBody = z.strictObject({
  firstName: z.string().min(1),
  lastName: z.string().min(1),
  title: z.string().optional(),
  email: z.email(),
  phone: z.string().optional(),
  canSignDpa: z.boolean().optional(),
});
const schoolFields = {
  name: z.string().min(1),
  address: z.string().min(1),
  city: z.string().min(1),
  state: z.string().length(2),
  zipCode: z.string().min(5),
  latitude: z.number().optional(),
  longitude: z.number().optional(),
  countryCode: z.string().length(2).optional(),
  contacts: z.array(contactBody),
};
export const schoolCreateBody = z.strictObject({ clientRequestId: z.uuid(), ...schoolFields });
export const schoolUpdateBody = z.strictObject(schoolFields).partial();
export const dpaStartBody = z.strictObject({
  schoolId: z.uuid(),
  stateAddenda: z.array(z.string().length(2)),
  templateVersion: z.string().min(1),
  photographerSigningConsent: z.strictObject({ perDpaConsentVersion: z.literal("per-dpa-consent-2026-04") }),
});
const emptyBody = z.strictObject({});

export type StandinSchool = Record<string, unknown> & { id: string; name: string; contacts: Array<z.output<typeof contactBody>>; deletedAt?: string; activeDpaId?: string | null; state: string };
export type StandinDpa = Record<string, unknown> & { id: string; schoolId: string; status: string };

export interface SchoolsState {
  schools: StandinSchool[];
  dpas: StandinDpa[];
  /** Created schools by their form's request id, so a retried form creates one. */
  created: Map<string, string>;
}

export function schoolFixture(): StandinSchool {
  return {
    _v: 1,
    id: SCHOOL_ID,
    photographerId: PHOTOGRAPHER_ID,
    name: "Maple Grove Elementary",
    address: "120 Maple Ave",
    city: "Springfield",
    state: "IL",
    zipCode: "62704",
    contacts: [{ firstName: "Dana", lastName: "Whit", email: "dana.whit@maplegrove.example", title: "Principal", canSignDpa: true }],
    activeDpaId: null,
    createdAt: at,
    updatedAt: at,
  };
}

function dpaRecord(school: StandinSchool, now: Date): StandinDpa {
  const signers = school.contacts.filter((c) => c.canSignDpa === true);
  const expires = new Date(now.getTime() + 365 * 86_400_000).toISOString();
  return {
    _v: 1,
    id: crypto.randomUUID(),
    schoolId: school.id,
    photographerId: PHOTOGRAPHER_ID,
    status: "pending_signature",
    templateVersion: "1.0.0",
    stateAddenda: [school.state],
    term: { startsAt: now.toISOString(), expiresAt: expires },
    signingInvites: signers.map((c) => ({
      contactEmail: c.email,
      contactFirstName: c.firstName,
      contactLastName: c.lastName,
      tokenHash: crypto.randomUUID(),
      sentAt: now.toISOString(),
      expiresAt: expires,
    })),
    pdfUnsignedS3Key: `dpas/${school.id}/unsigned.pdf`,
    documentModelS3Key: `dpas/${school.id}/model.json`,
    documentModelSha256: HEX,
    partyNames: { schoolName: school.name, businessLegalName: "Moreau Portraits LLC" },
    photographerSignature: {
      signatureS3Key: "signatures/ines.png",
      signatureSha256: HEX,
      signerName: "Inés Moreau",
      signerTitle: "Owner",
      signerEmail: "ines@studio.example",
      appliedAt: now.toISOString(),
      appliedIp: "127.0.0.1",
      appliedUserAgent: "stand-in",
      adoptedAt: at,
      perDpaConsentAt: now.toISOString(),
      perDpaConsentVersion: "per-dpa-consent-2026-04",
    },
    createdAt: now.toISOString(),
    updatedAt: now.toISOString(),
  };
}

function signDpa(state: SchoolsState, dpa: StandinDpa): void {
  const now = new Date().toISOString();
  Object.assign(dpa, {
    status: "signed",
    signedAt: now,
    signedByName: "Dana Whit",
    signedByTitle: "Principal",
    signedByEmail: "dana.whit@maplegrove.example",
    pdfSignedS3Key: `dpas/${dpa.schoolId}/signed.pdf`,
    updatedAt: now,
  });
  const owning = state.schools.find((s) => s.id === dpa.schoolId);
  if (owning !== undefined) owning.activeDpaId = dpa.id;
}

/** A one-page PDF showing `line` (ASCII), with its cross-reference table. */
export function onePagePdf(line: string): string {
  const text = line.replace(/[()\\]/g, "");
  const content = `BT /F1 24 Tf 72 700 Td (${text}) Tj ET`;
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
  ];
  let pdf = "%PDF-1.4\n";
  const offsets = objects.map((body, index) => {
    const at = pdf.length;
    pdf += `${index + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) pdf += `${String(at).padStart(10, "0")} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return pdf;
}

const SIGNED_PDF = onePagePdf("Signed DPA - stand-in");

const states = new WeakMap<object, SchoolsState>();

/** The schools part of a stand-in state, made on first use. */
export function schoolsStateOf(owner: object): SchoolsState {
  let found = states.get(owner);
  if (found === undefined) {
    found = { schools: [schoolFixture()], dpas: [], created: new Map() };
    states.set(owner, found);
  }
  return found;
}

/** Gives `owner` no schools and no agreements, as a photographer who has just signed up has. */
export function startWithoutSchools(owner: object): void {
  states.set(owner, { schools: [], dpas: [], created: new Map() });
}

type AnyContext = Context<{ Variables: { body: unknown } }>;

function invalid(c: AnyContext, error: z.ZodError) {
  const issues = error.issues.map((i) => ({ path: i.path.filter((p) => typeof p !== "symbol"), code: i.code, message: i.message }));
  return c.json({ error: { code: "VALIDATION_ERROR", message: "Request body is invalid", issues } }, 400);
}
const notFound = (c: AnyContext, what: string) => c.json({ error: { code: "NOT_FOUND", message: `${what} not found` } }, 404);

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerSchoolRoutes(app: Hono<any>, owner: () => object & { engagements?: Array<{ schoolId: string; dpaIdAtCreation?: string }> }): void {
  const state = () => schoolsStateOf(owner());
  const school = (id: string) => state().schools.find((s) => s.id === id);

  app.get("/api/photographer/schools", (c) => {
    const archived = c.req.query("archived") === "true";
    return c.json({ data: state().schools.filter((s) => (s.deletedAt !== undefined) === archived) });
  });
  app.get("/api/photographer/schools/:id", (c) => {
    const found = school(c.req.param("id"));
    return found === undefined ? notFound(c, "School") : c.json({ data: found });
  });
  app.post("/api/photographer/schools", (c) => {
    const parsed = schoolCreateBody.safeParse(c.get("body"));
    if (!parsed.success) return invalid(c, parsed.error);
    const { clientRequestId, ...fields } = parsed.data;
    const earlier = state().created.get(clientRequestId);
    if (earlier !== undefined) return c.json({ data: school(earlier) }, 201);
    const now = new Date().toISOString();
    const created: StandinSchool = { _v: 1, id: crypto.randomUUID(), photographerId: PHOTOGRAPHER_ID, ...fields, activeDpaId: null, createdAt: now, updatedAt: now };
    state().schools.push(created);
    state().created.set(clientRequestId, created.id);
    return c.json({ data: created }, 201);
  });
  app.put("/api/photographer/schools/:id", (c) => {
    const found = school(c.req.param("id"));
    if (found === undefined) return notFound(c, "School");
    const parsed = schoolUpdateBody.safeParse(c.get("body"));
    if (!parsed.success) return invalid(c, parsed.error);
    Object.assign(found, parsed.data, { updatedAt: new Date().toISOString() });
    return c.json({ data: found });
  });
  app.delete("/api/photographer/schools/:id", (c) => {
    const id = c.req.param("id");
    const found = school(id);
    if (found === undefined) return notFound(c, "School");
    if (found.deletedAt !== undefined) return c.json({ data: { id, mode: "already_archived" } });
    const reasons: string[] = [];
    if ((owner().engagements ?? []).some((e) => e.schoolId === id)) reasons.push("has_engagements");
    if (state().dpas.some((d) => d.schoolId === id && ["signed", "superseded", "term_expired"].includes(d.status))) reasons.push("has_executed_dpas");
    if (reasons.length === 0) {
      state().schools = state().schools.filter((s) => s.id !== id);
      return c.json({ data: { id, mode: "hard_delete" } });
    }
    found.deletedAt = new Date().toISOString();
    return c.json({ data: { id, mode: "archive", reasons } });
  });
  app.post("/api/photographer/schools/:id/unarchive", (c) => {
    const found = school(c.req.param("id"));
    if (found === undefined) return notFound(c, "School");
    const parsed = emptyBody.safeParse(c.get("body"));
    if (!parsed.success) return invalid(c, parsed.error);
    delete found.deletedAt;
    return c.json({ data: found });
  });

  app.get("/api/dpas", (c) => {
    const schoolId = c.req.query("schoolId");
    return c.json({ data: state().dpas.filter((d) => schoolId === undefined || d.schoolId === schoolId) });
  });
  app.get("/api/dpas/:id", (c) => {
    const found = state().dpas.find((d) => d.id === c.req.param("id"));
    if (found === undefined) return notFound(c, "DPA");
    const origin = new URL(c.req.url).origin;
    const urls = found.status === "signed" || found.status === "superseded" || found.status === "term_expired"
      ? { pdfSignedUrl: `${origin}/__files/${found.id}.pdf`, pdfSignedInlineUrl: `${origin}/__files/${found.id}.pdf?inline=1` }
      : {};
    return c.json({ data: { ...found, ...urls } });
  });
  app.post("/api/dpas", (c) => {
    const parsed = dpaStartBody.safeParse(c.get("body"));
    if (!parsed.success) return invalid(c, parsed.error);
    const found = school(parsed.data.schoolId);
    if (found === undefined) return notFound(c, "School");
    const record = dpaRecord(found, new Date());
    state().dpas.push(record);
    return c.json({ data: record }, 201);
  });
  app.post("/api/dpas/:id/resend-link", (c) => {
    const found = state().dpas.find((d) => d.id === c.req.param("id"));
    if (found === undefined) return notFound(c, "DPA");
    return c.json({ data: { dpaId: found.id, magicLinkExpiresAt: new Date(Date.now() + 7 * 86_400_000).toISOString() } });
  });
  app.delete("/api/dpas/:id", (c) => {
    const id = c.req.param("id");
    const found = state().dpas.find((d) => d.id === id);
    if (found === undefined) return notFound(c, "DPA");
    if ((owner().engagements ?? []).some((e) => e.dpaIdAtCreation === id)) {
      return c.json({ error: { code: "DPA_REFERENCED_BY_ENGAGEMENT", message: "DPA is referenced by an engagement" } }, 409);
    }
    state().dpas = state().dpas.filter((d) => d.id !== id);
    return c.json({ data: { id } });
  });
  app.post("/api/dpas/:id/invalidate", (c) => {
    const found = state().dpas.find((d) => d.id === c.req.param("id"));
    if (found === undefined) return notFound(c, "DPA");
    found.status = "superseded";
    found.updatedAt = new Date().toISOString();
    const owning = school(found.schoolId);
    if (owning !== undefined && owning.activeDpaId === found.id) owning.activeDpaId = null;
    return c.json({ data: { dpaId: found.id, status: "superseded" } });
  });

  app.post("/__control/dpas/signed", (c) => {
    const body = z.strictObject({ schoolId: z.uuid().optional() }).safeParse(c.get("body") ?? {});
    if (!body.success) return invalid(c, body.error);
    const found = school(body.data.schoolId ?? SCHOOL_ID);
    if (found === undefined) return notFound(c, "School");
    const record = dpaRecord(found, new Date());
    state().dpas.push(record);
    signDpa(state(), record);
    return c.json({ data: record }, 201);
  });
  app.post("/__control/dpas/:id/sign", (c) => {
    const found = state().dpas.find((d) => d.id === c.req.param("id"));
    if (found === undefined || found.status !== "pending_signature") return notFound(c, "Pending DPA");
    signDpa(state(), found);
    return c.json({ data: found });
  });
  app.get("/__files/:name", (c) => c.body(SIGNED_PDF, 200, { "content-type": "application/pdf" }));
}
