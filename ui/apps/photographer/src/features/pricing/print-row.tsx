// One print of the lab's catalogue with its economics at the stored rule.
import Chip from "@mui/material/Chip";
import TableCell from "@mui/material/TableCell";
import TableRow from "@mui/material/TableRow";
import Typography from "@mui/material/Typography";
import { useTranslation } from "react-i18next";

import { PrintPriceEditor } from "./print-price-editor";
import { priceFromMarkup, printEconomics } from "./pricing-money";
import type { LabCatalogRow } from "./pricing-record";
import { isBelowFloor } from "./pricing-views";
import { noticeColor, ScreenReaderOnly } from "./section-notices";
import { useMoney } from "./use-money";

export const MONEY_COLUMN_SX = { width: 128, fontVariantNumeric: "tabular-nums", whiteSpace: "nowrap" } as const;
export const YOUR_PRICE_COLUMN_SX = { width: 340, pl: 5 } as const;

export function PrintRow({ row, defaultMarkup, donation }: { row: LabCatalogRow; defaultMarkup: number; donation: number }) {
  const { t } = useTranslation("common");
  const money = useMoney();
  const retail = priceFromMarkup(row.item.baseCostCents, row.override, defaultMarkup, donation);
  const economics = retail.ok ? printEconomics(row.item.baseCostCents, retail.priceCents, donation) : null;
  const profit = economics?.profitCents;
  const losing = profit !== undefined && profit <= 0;
  return (
    <TableRow data-item={row.item.id}>
      <TableCell component="th" scope="row">
        <Typography variant="body2">{row.item.displayName}</Typography>
        {isBelowFloor(row) && <Chip size="small" variant="outlined" color="warning" label={t("pricing.hiddenChip")} sx={{ mt: 0.5 }} />}
      </TableCell>
      <TableCell align="right" sx={MONEY_COLUMN_SX}>
        {economics === null ? "—" : money(economics.costToSellCents)}
      </TableCell>
      <TableCell align="right" sx={MONEY_COLUMN_SX}>
        {retail.ok ? money(retail.priceCents) : "—"}
      </TableCell>
      <TableCell align="right" sx={losing ? { ...MONEY_COLUMN_SX, color: noticeColor(true) } : MONEY_COLUMN_SX}>
        {profit === 0 && <ScreenReaderOnly text={t("pricing.prints.breakEven")} />}
        {profit !== undefined && profit < 0 && <ScreenReaderOnly text={t("pricing.prints.loss")} />}
        {profit === undefined ? "—" : money(profit)}
      </TableCell>
      <TableCell sx={YOUR_PRICE_COLUMN_SX}>
        <PrintPriceEditor row={row} defaultMarkup={defaultMarkup} donation={donation} />
      </TableCell>
    </TableRow>
  );
}
