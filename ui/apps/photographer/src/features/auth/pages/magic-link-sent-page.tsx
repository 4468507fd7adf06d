// Placeholder until the sign-in screens arrive.
export function MagicLinkSentPage() {
  return <main data-testid="magic-link-sent-page" />;
}
