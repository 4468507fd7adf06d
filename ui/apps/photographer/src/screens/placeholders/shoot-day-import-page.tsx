import { PageFrame } from "./page-frame";

export function ShootDayImportPage() {
  return <PageFrame screen="shoot-day-import" />;
}
