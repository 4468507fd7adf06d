// Placeholder until the sign-in screens arrive.
export function SignupPage() {
  return <main data-testid="signup-page" />;
}
