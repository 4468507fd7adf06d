import { PageFrame } from "./page-frame";

export function PricingPage() {
  return <PageFrame screen="pricing" />;
}
