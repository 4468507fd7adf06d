import { PageFrame } from "./page-frame";

export function SettingsPage() {
  return <PageFrame screen="settings" />;
}
