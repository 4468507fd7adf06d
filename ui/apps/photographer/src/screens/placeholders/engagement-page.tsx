import { PageFrame } from "./page-frame";

export function EngagementPage() {
  return <PageFrame screen="engagement" />;
}
