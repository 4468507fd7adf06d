import { PageFrame } from "./page-frame";

export function AccountPage() {
  return <PageFrame screen="account" />;
}
