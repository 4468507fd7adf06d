// Placeholder until the terms page arrives.
export function LegalTermsPage() {
  return <main data-testid="legal-terms-page" />;
}
