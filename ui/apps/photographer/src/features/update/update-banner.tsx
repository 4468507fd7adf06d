// Placeholder until the self-update banner arrives: the dashboard frame
// reserves its place above the workspace.
export function UpdateBanner() {
  return null;
}
