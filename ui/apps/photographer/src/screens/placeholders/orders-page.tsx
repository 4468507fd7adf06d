import { PageFrame } from "./page-frame";

export function OrdersPage() {
  return <PageFrame screen="orders" />;
}
