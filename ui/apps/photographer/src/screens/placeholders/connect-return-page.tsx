import { PageFrame } from "./page-frame";

export function ConnectReturnPage() {
  return <PageFrame screen="connect-return" />;
}
