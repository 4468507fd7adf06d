import { PageFrame } from "./page-frame";

export function SchoolPage() {
  return <PageFrame screen="school" />;
}
