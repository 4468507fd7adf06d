import { PageFrame } from "./page-frame";

export function GuidesPage() {
  return <PageFrame screen="guides" />;
}
