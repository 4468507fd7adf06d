// Stand-in states the school tests start from: a profile ready to issue
// agreements, extra schools, and agreements sent (and signed) through the
// stand-in's own routes.
import { SIGNATURE_ATTESTATION_VERSION } from "@lumenfold/workspace-ui";

import { SCHOOL_ID } from "../standins/fixtures";
import { schoolsStateOf, type StandinDpa, type StandinSchool } from "../standins/school-routes";
import type { ServiceStandin } from "../standins/service";
import { profileFixture } from "../standins/workspace-fixtures";

export function readyProfile() {
  return {
    ...profileFixture(),
    businessAddress: { street1: "1 Studio Way", city: "Springfield", state: "IL", postalCode: "62701" },
    signingAuthority: { name: "Inés Moreau", title: "Owner" },
    signatureAdoption: {
      signatureS3Key: "signatures/ines.png",
      signatureSha256: "a".repeat(64),
      adoptedAt: "2026-09-01T08:00:00.000Z",
      adoptedIp: "127.0.0.1",
      adoptedUserAgent: "stand-in",
      adoptedAuthorityName: "Inés Moreau",
      adoptedAuthorityTitle: "Owner",
      adoptedAuthorityEmail: "ines@studio.example",
      intentAttestationVersion: SIGNATURE_ATTESTATION_VERSION,
    },
  };
}

/** A second school, with no engagements, beside the fixture's. */
export function addSchool(standin: ServiceStandin, id: string, name: string, extra: Partial<StandinSchool> = {}): StandinSchool {
  const state = schoolsStateOf(standin.state);
  const school = { ...state.schools[0]!, id, name, ...extra };
  state.schools.push(school);
  return school;
}

/** Sends an agreement for the school through the stand-in and, when asked, has the school sign it. */
export async function seedAgreement(standin: ServiceStandin, options: { schoolId?: string; signed?: boolean } = {}): Promise<StandinDpa> {
  const schoolId = options.schoolId ?? SCHOOL_ID;
  const answer = await standin.fetch("http://127.0.0.1/api/dpas", {
    method: "POST",
    headers: { authorization: `Bearer ${standin.state.token}`, "content-type": "application/json" },
    body: JSON.stringify({ schoolId, stateAddenda: ["IL"], templateVersion: "1.0.0", photographerSigningConsent: { perDpaConsentVersion: "per-dpa-consent-2026-04" } }),
  });
  const dpa = ((await answer.json()) as { data: StandinDpa }).data;
  if (options.signed === true) await standin.fetch(`http://127.0.0.1/__control/dpas/${dpa.id}/sign`, { method: "POST" });
  return schoolsStateOf(standin.state).dpas.find((d) => d.id === dpa.id)!;
}
