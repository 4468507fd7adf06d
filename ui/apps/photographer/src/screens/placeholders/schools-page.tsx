import { PageFrame } from "./page-frame";

export function SchoolsPage() {
  return <PageFrame screen="schools" />;
}
