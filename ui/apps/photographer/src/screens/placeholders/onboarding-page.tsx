import { PageFrame } from "./page-frame";

export function OnboardingPage() {
  return <PageFrame screen="onboarding" />;
}
