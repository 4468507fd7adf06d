// Names the prints that are expiring or hidden from parents.
import Alert from "@mui/material/Alert";
import { useTranslation } from "react-i18next";

import type { LabCatalogRow } from "./pricing-record";
import { rowsNeedingAttention } from "./pricing-views";

export function AttentionBanner({ rows, nowMs }: { rows: readonly LabCatalogRow[]; nowMs: number }) {
  const { t } = useTranslation("common");
  const flagged = rowsNeedingAttention(rows, nowMs);
  if (flagged.length === 0) return null;
  return (
    <Alert severity="warning">
      {t("pricing.prints.expiringBanner", { count: flagged.length, names: flagged.map((row) => row.item.displayName).join(", ") })}
    </Alert>
  );
}
