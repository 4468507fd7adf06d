// Placeholder until the sign-in screens arrive.
export function VerifyPage() {
  return <main data-testid="verify-page" />;
}
