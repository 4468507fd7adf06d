import { PageFrame } from "./page-frame";

export function CalendarPage() {
  return <PageFrame screen="calendar" />;
}
