// Placeholder until the Google sign-in callback arrives.
export function OAuthCallbackPage() {
  return <main data-testid="oauth-callback-page" />;
}
