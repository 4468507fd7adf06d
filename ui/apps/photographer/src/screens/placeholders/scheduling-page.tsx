import { PageFrame } from "./page-frame";

export function SchedulingPage() {
  return <PageFrame screen="scheduling" />;
}
