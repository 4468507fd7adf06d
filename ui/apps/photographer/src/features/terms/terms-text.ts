// The Terms of Service document. Its version identifier is the one a
// recorded acceptance names.
export const TERMS_MARKDOWN = `# Lumenfold Photographer Terms of Service

**Version: tos-2026-05 — Effective May 2026**

*This text is a placeholder pending legal review. The final wording will replace it before general availability.*

## 1. Agreement to Terms

By creating a Lumenfold account or using the Lumenfold Photographer application, you ("Operator") agree to these Terms of Service. If you use Lumenfold on behalf of a business, you confirm that you may bind that business to these terms.

## 2. Platform Services

Lumenfold provides software for school photographers: scheduling picture days with schools, importing and culling photos on your computer, matching photos to students, publishing galleries to parents and fulfilling orders through partner labs.

## 3. Operator Obligations

### 3.1 Data Processing Agreements

Before photographing students of a school you must have a Data Processing Agreement in place with that school. Lumenfold helps you prepare, sign and keep these agreements.

### 3.2 Additional Subprocessors

You must not send student data to any subprocessor that the school's agreement does not allow.

### 3.3 Data Retention

You keep student photos and records only as long as your agreements with the school allow, and delete them when that period ends.

### 3.4 Breach Notification

You notify Lumenfold at security@lumenfold.com within 48 hours of learning of any unauthorized access to student data in your care.

### 3.5 Audit Cooperation

You cooperate in reasonable audits of how student data is handled when a school or Lumenfold asks.

## 4. Edit Bridge and Local Processing

Photos are processed on your computer. When you hand photos to another editor, the files stay under your control and these terms continue to apply to them.

## 5. Fees and Payment

Fees and payment terms will be published before general availability.

## 6. Intellectual Property

You keep the rights to your photos. Lumenfold keeps the rights to its software and services. You grant Lumenfold the licence it needs to host and deliver your galleries.

## 7. Termination

You may close your account at any time. Lumenfold may suspend or close an account that breaks these terms, after notice where the law allows.

## 8. Limitation of Liability

To the extent the law allows, Lumenfold's total liability for any claim is capped at the fees you paid Lumenfold in the 12 months before the claim.

## 9. Governing Law

These terms are governed by the laws of the State of Delaware.

## 10. Changes to Terms

Lumenfold may update these terms. When it does, you are asked to accept the new version before you continue to use the application.

## 11. Contact

Questions about these terms: legal@lumenfold.com.

---

This version is identified as \`tos-2026-05\`. Your acceptance is recorded with your name, title, the time stamp and the IP address from which you accepted.
`;
