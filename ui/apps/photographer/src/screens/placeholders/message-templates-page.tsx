import { PageFrame } from "./page-frame";

export function MessageTemplatesPage() {
  return <PageFrame screen="message-templates" />;
}
