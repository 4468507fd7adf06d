// The decisions the school screens make from their records, kept free of
// React so they can be checked on their own.
import type { PhotographerProfile } from "@lumenfold/workspace-ui";
import { hasSignatureMismatch } from "@lumenfold/workspace-ui";

import type { Engagement } from "../engagements/engagement-record";
import { isValidPhone, normalizePhone } from "../profile/phone";
import {
  DPA_TEMPLATE_VERSION,
  PER_DPA_CONSENT_VERSION,
  type Contact,
  type Dpa,
  type DpaStatus,
  type School,
} from "./school-record";

const DAY_MS = 86_400_000;
/** A signed agreement with more than this many days left needs no reminder chip. */
export const EXPIRY_WARNING_DAYS = 120;

export function isExpiredByTerm(dpa: Pick<Dpa, "term">, now: number): boolean {
  const expires = Date.parse(dpa.term.expiresAt);
  return Number.isNaN(expires) || expires <= now;
}

/** The agreement that currently covers the school: the first signed one whose term still runs. */
export function activeAgreement<T extends Pick<Dpa, "status" | "term">>(dpas: readonly T[], now: number): T | undefined {
  return dpas.find((dpa) => dpa.status === "signed" && !isExpiredByTerm(dpa, now));
}

const RANK: Record<DpaStatus, number> = {
  signed: 4,
  pending_signature: 3,
  draft: 2,
  term_expired: 1,
  superseded: 0,
};

/** The school's agreement of highest standing; the first of equal standing wins. */
export function bestAgreement<T extends Pick<Dpa, "status" | "schoolId">>(dpas: readonly T[], schoolId: string): T | undefined {
  let best: T | undefined;
  for (const dpa of dpas) {
    if (dpa.schoolId !== schoolId) continue;
    if (best === undefined || RANK[dpa.status] > RANK[best.status]) best = dpa;
  }
  return best;
}

export type AgreementChip =
  | { variant: "noSignedDpa"; tone: "warning" }
  | { variant: "awaiting"; tone: "info" }
  | { variant: "expired"; tone: "error" }
  | { variant: "expiresSoon"; tone: "warning"; expiresAt: string };

const NO_SIGNED_DPA: AgreementChip = Object.freeze({ variant: "noSignedDpa", tone: "warning" });

/**
 * Each school's reminder chip (as `agreementChip(bestAgreement(…))`), worked
 * out in one pass over the agreements; the same school gets the same chip.
 */
export function agreementChips(dpas: readonly Dpa[], now: number): (schoolId: string) => AgreementChip | undefined {
  const best = new Map<string, Dpa>();
  for (const dpa of dpas) {
    const held = best.get(dpa.schoolId);
    if (held === undefined || RANK[dpa.status] > RANK[held.status]) best.set(dpa.schoolId, dpa);
  }
  const chips = new Map<string, AgreementChip | undefined>();
  for (const [schoolId, dpa] of best) chips.set(schoolId, agreementChip(dpa, now));
  return (schoolId) => (chips.has(schoolId) ? chips.get(schoolId) : NO_SIGNED_DPA);
}

/** The list's reminder about a school's agreement; undefined when all is well. */
export function agreementChip(best: Pick<Dpa, "status" | "term"> | undefined, now: number): AgreementChip | undefined {
  if (best === undefined || best.status === "draft") return NO_SIGNED_DPA;
  if (best.status === "pending_signature") return { variant: "awaiting", tone: "info" };
  if (best.status !== "signed" || isExpiredByTerm(best, now)) return { variant: "expired", tone: "error" };
  const left = Date.parse(best.term.expiresAt) - now;
  if (left > EXPIRY_WARNING_DAYS * DAY_MS) return undefined;
  return { variant: "expiresSoon", tone: "warning", expiresAt: best.term.expiresAt };
}

export interface AgreementBuckets<T> {
  active: T | undefined;
  pending: T[];
  inactive: T[];
}

function newestFirst<T>(key: (item: T) => string | undefined) {
  return (a: T, b: T) => (Date.parse(key(b) ?? "") || 0) - (Date.parse(key(a) ?? "") || 0);
}

export function agreementBuckets<T extends Pick<Dpa, "status" | "term" | "createdAt" | "signedAt">>(
  dpas: readonly T[],
  now: number,
): AgreementBuckets<T> {
  const active = activeAgreement(dpas, now);
  const pending = dpas.filter((dpa) => dpa.status === "draft" || dpa.status === "pending_signature");
  const inactive = dpas.filter((dpa) => dpa !== active && !pending.includes(dpa));
  pending.sort(newestFirst((dpa) => dpa.createdAt));
  inactive.sort(newestFirst((dpa) => dpa.signedAt ?? dpa.createdAt));
  return { active, pending, inactive };
}

/** The badge of an agreement that no longer covers the school. */
export function inactiveBadge(dpa: Pick<Dpa, "status" | "term">, now: number): "expired" | "superseded" {
  return dpa.status === "term_expired" || (dpa.status === "signed" && isExpiredByTerm(dpa, now)) ? "expired" : "superseded";
}

const OPEN_ENGAGEMENT_STATUSES: ReadonlySet<string> = new Set([
  "roster_pending",
  "enrollment_open",
  "photo_day",
  "processing",
  "delivering",
]);

export type RemovalPlan =
  | { mode: "already_archived" }
  | { mode: "blocked"; reasons: ["has_open_engagements"] }
  | { mode: "hard_delete" }
  | { mode: "archive"; reasons: Array<"has_engagements" | "has_executed_dpas"> };

/** What removing the school will do, given every engagement of it (removed ones too) and its agreements. */
export function removalPlan(
  school: Pick<School, "deletedAt">,
  engagements: ReadonlyArray<Pick<Engagement, "status" | "deletedAt">>,
  dpas: ReadonlyArray<Pick<Dpa, "status">>,
): RemovalPlan {
  if (school.deletedAt !== undefined) return { mode: "already_archived" };
  if (engagements.some((e) => e.deletedAt === undefined && OPEN_ENGAGEMENT_STATUSES.has(e.status))) {
    return { mode: "blocked", reasons: ["has_open_engagements"] };
  }
  const reasons: Array<"has_engagements" | "has_executed_dpas"> = [];
  if (engagements.length > 0) reasons.push("has_engagements");
  if (dpas.some((d) => d.status === "signed" || d.status === "superseded" || d.status === "term_expired")) {
    reasons.push("has_executed_dpas");
  }
  return reasons.length === 0 ? { mode: "hard_delete" } : { mode: "archive", reasons };
}

/** The file name a signed agreement is saved under. */
export function signedDpaFileName(schoolName: string, termStartsAt: string): string {
  const base = schoolName
    .trim()
    .replace(/\s+/g, "_")
    .replace(/[^\p{L}\p{N}_-]/gu, "");
  const start = new Date(termStartsAt);
  const year = Number.isNaN(start.getTime()) ? "unknown" : String(start.getUTCFullYear());
  // Separators left over from symbols alone name nothing.
  return `${/[\p{L}\p{N}]/u.test(base) ? base : "Signed"}_DPA_${year}.pdf`;
}

/**
 * The signed document's address as the viewer frames it, or undefined when it
 * is not a web address: the frame loads nothing but http and https.
 */
/**
 * Whether the web view can show a PDF in a frame. A view without a PDF viewer
 * (it says so through `pdfViewerEnabled`) would leave the frame blank or turn
 * the document into a download.
 */
export function pdfFrameSupported(nav: { pdfViewerEnabled?: boolean } | undefined): boolean {
  return nav?.pdfViewerEnabled !== false;
}

export function signedDocumentFrameUrl(inlineUrl: string | undefined): string | undefined {
  if (inlineUrl === undefined) return undefined;
  let parsed: URL;
  try {
    parsed = new URL(inlineUrl);
  } catch {
    return undefined;
  }
  if (parsed.protocol !== "http:" && parsed.protocol !== "https:") return undefined;
  return `${inlineUrl}#toolbar=1&navpanes=0`;
}

export interface StartAgreementBody {
  schoolId: string;
  stateAddenda: string[];
  templateVersion: string;
  photographerSigningConsent: { perDpaConsentVersion: string };
}

export function startAgreementBody(school: Pick<School, "id" | "state">): StartAgreementBody {
  return {
    schoolId: school.id,
    stateAddenda: school.state.length === 2 ? [school.state] : [],
    templateVersion: DPA_TEMPLATE_VERSION,
    photographerSigningConsent: { perDpaConsentVersion: PER_DPA_CONSENT_VERSION },
  };
}

export type StartBlocker = "business-profile" | "signature-not-adopted" | "signature-stale";

/** Why an agreement cannot be issued yet; a profile not yet loaded passes. */
export function startBlocker(profile: PhotographerProfile | undefined): StartBlocker | undefined {
  if (profile === undefined) return undefined;
  if ((profile.legalBusinessName ?? "").trim() === "" || profile.businessAddress === undefined || profile.signingAuthority === undefined) {
    return "business-profile";
  }
  if (profile.signatureAdoption === undefined) return "signature-not-adopted";
  if (hasSignatureMismatch(profile)) return "signature-stale";
  return undefined;
}

/** Where a blocker's button leads. */
export function blockerTarget(blocker: StartBlocker): { to: "/dashboard/settings"; hash?: string } {
  return blocker === "business-profile" ? { to: "/dashboard/settings" } : { to: "/dashboard/settings", hash: "signature-adoption" };
}

// ---- contacts -------------------------------------------------------------

const EMAIL_PATTERN = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;

export function isContactEmail(value: string): boolean {
  return EMAIL_PATTERN.test(value.trim());
}

export interface ContactDraft {
  firstName: string;
  lastName: string;
  email: string;
  title: string;
  phone: string;
  canSignDpa: boolean;
}

export type ContactError = "firstNameRequired" | "lastNameRequired" | "invalidEmail" | "duplicateEmail" | "phoneMin";

/**
 * Every problem of a draft contact, keyed by field. `others` are the school's
 * other contacts (the one being edited left out).
 */
export function contactErrors(draft: ContactDraft, others: readonly Pick<Contact, "email">[]): Partial<Record<keyof ContactDraft, ContactError>> {
  const errors: Partial<Record<keyof ContactDraft, ContactError>> = {};
  if (draft.firstName.trim() === "") errors.firstName = "firstNameRequired";
  if (draft.lastName.trim() === "") errors.lastName = "lastNameRequired";
  const email = draft.email.trim();
  if (!isContactEmail(email)) errors.email = "invalidEmail";
  else if (others.some((c) => c.email.trim().toLowerCase() === email.toLowerCase())) errors.email = "duplicateEmail";
  if (normalizePhone(draft.phone) !== "" && !isValidPhone(draft.phone)) errors.phone = "phoneMin";
  return errors;
}

/** The contact a valid draft saves as: trimmed, optional fields only when given. */
export function contactFromDraft(draft: ContactDraft): Contact {
  const contact: Contact = {
    firstName: draft.firstName.trim(),
    lastName: draft.lastName.trim(),
    email: draft.email.trim(),
  };
  if (draft.title.trim() !== "") contact.title = draft.title.trim();
  const phone = normalizePhone(draft.phone);
  if (phone !== "") contact.phone = phone;
  if (draft.canSignDpa) contact.canSignDpa = true;
  return contact;
}

/** Why a contact cannot be removed: the only contact, or the only signer. */
export function contactRemovalBlock(contacts: readonly Contact[], index: number): "lastContact" | "lastSigner" | undefined {
  if (contacts.length <= 1) return "lastContact";
  const signers = contacts.filter((c) => c.canSignDpa === true);
  if (contacts[index]?.canSignDpa === true && signers.length === 1) return "lastSigner";
  return undefined;
}

// ---- the list ---------------------------------------------------------------

/** The text a school is searched by. */
function searchText(school: School): string {
  const parts = [school.name, school.address, school.city, school.state, school.zipCode];
  for (const c of school.contacts) parts.push(c.firstName, c.lastName, c.email);
  return parts.join(" ").toLowerCase();
}

const byName = new Intl.Collator();

/** A list made ready for searching: sorted by name once, each school's search text beside it. */
export interface SchoolIndex {
  sorted: readonly School[];
  texts: readonly string[];
}

export function indexSchools(schools: readonly School[]): SchoolIndex {
  const sorted = [...schools].sort((a, b) => byName.compare(a.name, b.name));
  return { sorted, texts: sorted.map(searchText) };
}

/** The indexed schools containing the query (untrimmed, any case), by name. */
export function searchSchools(index: SchoolIndex, query: string): readonly School[] {
  const needle = query.toLowerCase();
  if (needle === "") return index.sorted;
  return index.sorted.filter((_school, i) => index.texts[i]!.includes(needle));
}

/** The schools containing the query (untrimmed, any case), sorted by name. */
export function filterSchools(schools: readonly School[], query: string): readonly School[] {
  return searchSchools(indexSchools(schools), query);
}

export function addressLine(school: Pick<School, "address" | "city" | "state" | "zipCode">): string {
  return [school.address, school.city, school.state, school.zipCode].filter((p) => p !== "").join(", ");
}

/** One of six badge gradients, stable for a school. */
export function badgeGradientIndex(schoolId: string): number {
  let sum = 0;
  for (let i = 0; i < schoolId.length; i += 1) sum += schoolId.charCodeAt(i);
  return sum % 6;
}
