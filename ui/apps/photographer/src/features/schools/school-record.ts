// Schools, their contacts and their data processing agreements as the
// interface accepts them from the service.
import { dateTimeText } from "@lumenfold/api-client";
import { z } from "zod";

export const US_STATE_CODES = [
  "AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "HI", "IA", "ID", "IL", "IN", "KS",
  "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV",
  "NY", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY",
] as const;
export type UsStateCode = (typeof US_STATE_CODES)[number];

const STATE_SET: ReadonlySet<string> = new Set(US_STATE_CODES);
/** Exact, upper-case comparison: "ca" is not a supported state. */
export function isSupportedState(value: string): value is UsStateCode {
  return STATE_SET.has(value);
}

const nonEmpty = z.string().min(1);
const sha256Hex = z.string().regex(/^[0-9a-f]{64}$/);

export const contactSchema = z.object({
  firstName: nonEmpty,
  lastName: nonEmpty,
  title: z.string().optional(),
  email: z.email(),
  phone: z.string().optional(),
  canSignDpa: z.boolean().optional(),
});

export const schoolSchema = z.object({
  _v: z.number().default(1),
  id: z.uuid(),
  photographerId: z.uuid(),
  name: nonEmpty,
  address: nonEmpty,
  city: nonEmpty,
  state: z.enum(US_STATE_CODES),
  zipCode: z.string().min(5),
  latitude: z.number().min(-90).max(90).optional(),
  longitude: z.number().min(-180).max(180).optional(),
  countryCode: z.string().length(2).optional(),
  contacts: z.array(contactSchema),
  activeDpaId: z.uuid().nullable().optional(),
  deletedAt: dateTimeText.optional(),
  createdAt: dateTimeText,
  updatedAt: dateTimeText,
});

export const DPA_STATUSES = ["draft", "pending_signature", "signed", "term_expired", "superseded"] as const;
export type DpaStatus = (typeof DPA_STATUSES)[number];

export const PER_DPA_CONSENT_VERSION = "per-dpa-consent-2026-04";
export const DPA_TEMPLATE_VERSION = "1.0.0";

export const signingInviteSchema = z.object({
  contactEmail: z.email(),
  contactFirstName: nonEmpty,
  contactLastName: z.string().optional(),
  contactTitle: z.string().optional(),
  tokenHash: nonEmpty,
  sentAt: dateTimeText,
  signedAt: dateTimeText.optional(),
  consumedAt: dateTimeText.optional(),
  expiresAt: dateTimeText,
  reissueCount: z.number().int().min(0).optional(),
  lastReissuedAt: dateTimeText.optional(),
});

export const photographerSignatureSchema = z.object({
  signatureS3Key: nonEmpty,
  signatureSha256: sha256Hex,
  signerName: nonEmpty,
  signerTitle: nonEmpty,
  signerEmail: z.email(),
  appliedAt: dateTimeText,
  appliedIp: nonEmpty,
  appliedUserAgent: nonEmpty,
  adoptedAt: dateTimeText,
  perDpaConsentAt: dateTimeText,
  perDpaConsentVersion: z.literal(PER_DPA_CONSENT_VERSION),
});

export const dpaSchema = z.object({
  _v: z.number().default(1),
  id: z.uuid(),
  schoolId: z.uuid(),
  photographerId: z.uuid(),
  status: z.enum(DPA_STATUSES),
  templateVersion: nonEmpty,
  stateAddenda: z.array(z.string().length(2)).default([]),
  term: z.object({ startsAt: dateTimeText, expiresAt: dateTimeText }),
  signingInvites: z.array(signingInviteSchema).min(1),
  signedAt: dateTimeText.optional(),
  signedByName: nonEmpty.optional(),
  signedByTitle: nonEmpty.optional(),
  signedByEmail: z.email().optional(),
  signerIp: z.string().optional(),
  signerUserAgent: z.string().optional(),
  pdfUnsignedS3Key: nonEmpty,
  documentModelS3Key: nonEmpty,
  pdfSignedS3Key: nonEmpty.optional(),
  documentModelSha256: sha256Hex,
  partyNames: z.object({
    schoolName: nonEmpty,
    businessLegalName: nonEmpty,
    businessDbaName: nonEmpty.optional(),
  }),
  kmsKeyId: z.string().optional(),
  signingAlgorithm: z.string().optional(),
  kmsSignatureS3Key: z.string().optional(),
  kmsKeyCreatedAt: dateTimeText.optional(),
  unsignedPdfSha256: sha256Hex.optional(),
  parentDpaId: z.uuid().optional(),
  photographerSignature: photographerSignatureSchema,
  esignDisclosureAcceptedAt: dateTimeText.optional(),
  createdAt: dateTimeText,
  updatedAt: dateTimeText,
});

export const dpaDetailSchema = dpaSchema.extend({
  pdfUnsignedUrl: z.url().optional(),
  pdfSignedUrl: z.url().optional(),
  pdfSignedInlineUrl: z.url().optional(),
  photographerSignatureUrl: z.url().optional(),
  documentModel: z.unknown().optional(),
});

export const REMOVAL_MODES = ["hard_delete", "archive", "already_archived"] as const;
export const removalResultSchema = z.object({
  id: z.uuid(),
  mode: z.enum(REMOVAL_MODES),
  reasons: z.array(z.enum(["has_engagements", "has_executed_dpas"])).optional(),
});

export const resendResultSchema = z.object({ dpaId: z.string(), magicLinkExpiresAt: z.string() });
export const invalidateResultSchema = z.object({ dpaId: z.string(), status: z.literal("superseded") });

export type Contact = z.output<typeof contactSchema>;
export type School = z.output<typeof schoolSchema>;
export type SigningInvite = z.output<typeof signingInviteSchema>;
export type Dpa = z.output<typeof dpaSchema>;
export type DpaDetail = z.output<typeof dpaDetailSchema>;
export type RemovalResult = z.output<typeof removalResultSchema>;
export type RemovalMode = (typeof REMOVAL_MODES)[number];
