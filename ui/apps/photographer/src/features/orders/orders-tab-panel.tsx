// What the shown tab holds: skeletons while the orders load, the error, the
// empty text, or the table.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Skeleton from "@mui/material/Skeleton";
import Typography from "@mui/material/Typography";
import { useTranslation } from "react-i18next";

import type { OrderMoneyMetrics } from "./order-metrics";
import type { Order } from "./order-record";
import { OrderTable } from "./order-table";
import type { OrderTab } from "./order-tabs";

export interface OrdersTabPanelProps {
  tab: OrderTab;
  isLoading: boolean;
  isError: boolean;
  errorReference: string | undefined;
  rows: readonly Order[];
  /** The key of the text shown when the tab has no rows. */
  emptyKey: string;
  metrics: ReadonlyMap<string, OrderMoneyMetrics>;
  schoolNames: ReadonlyMap<string, string>;
  onViewAll: () => void;
  onOpen: (orderId: string) => void;
  onRefund: (orderId: string) => void;
}

export function OrdersTabPanel(props: OrdersTabPanelProps) {
  const { t } = useTranslation();
  const { tab, isLoading, isError, errorReference, rows, emptyKey } = props;
  if (isLoading) {
    return (
      <Box sx={{ display: "grid", gap: 1 }} aria-busy>
        {[0, 1, 2, 3].map((n) => (
          <Skeleton key={n} variant="rounded" height={48} />
        ))}
      </Box>
    );
  }
  if (isError) {
    return (
      <Alert severity="error">
        {t("orders.error")}
        {errorReference !== undefined && (
          <Typography variant="caption" component="div">
            {errorReference}
          </Typography>
        )}
      </Alert>
    );
  }
  if (rows.length === 0) {
    return (
      <Alert
        severity="info"
        action={
          tab === "needsAction" ? (
            <Button color="inherit" size="small" onClick={props.onViewAll}>
              {t("orders.empty.viewAll")}
            </Button>
          ) : undefined
        }
      >
        {t(emptyKey)}
      </Alert>
    );
  }
  return (
    <OrderTable
      rows={rows}
      metrics={props.metrics}
      schoolNames={props.schoolNames}
      regionLabel={t("orders.table.region")}
      caption={t("orders.table.caption")}
      onOpen={props.onOpen}
      onRefund={props.onRefund}
    />
  );
}
