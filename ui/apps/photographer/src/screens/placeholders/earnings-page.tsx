import { PageFrame } from "./page-frame";

export function EarningsPage() {
  return <PageFrame screen="earnings" />;
}
