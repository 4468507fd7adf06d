// Placeholder until the sign-in screens arrive.
export function LoginPage() {
  return <main data-testid="login-page" />;
}
