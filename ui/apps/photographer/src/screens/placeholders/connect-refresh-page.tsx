import { PageFrame } from "./page-frame";

export function ConnectRefreshPage() {
  return <PageFrame screen="connect-refresh" />;
}
