/** The terms of service version a photographer must have accepted. */
export const CURRENT_TERMS_VERSION = "tos-2026-05";
/** The attestation version of an adopted electronic signature. */
export const SIGNATURE_ATTESTATION_VERSION = "adopted-2026-04";
