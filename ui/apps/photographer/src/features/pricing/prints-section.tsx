// The lab's prints: what each costs to sell, what parents pay, what the
// photographer keeps, and the price rule of each.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Skeleton from "@mui/material/Skeleton";
import Stack from "@mui/material/Stack";
import Table from "@mui/material/Table";
import TableBody from "@mui/material/TableBody";
import TableCell from "@mui/material/TableCell";
import TableHead from "@mui/material/TableHead";
import TableRow from "@mui/material/TableRow";
import { InfoTip, ScrollRegion, type PhotographerProfile } from "@lumenfold/workspace-ui";
import type { UseQueryResult } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";

import type { LabCatalog } from "./pricing-record";
import { MONEY_COLUMN_SX, PrintRow, YOUR_PRICE_COLUMN_SX } from "./print-row";
import { SectionError } from "./section-notices";

export function PrintsSection({
  catalog,
  profile,
  defaultMarkup,
}: {
  catalog: UseQueryResult<LabCatalog>;
  profile: UseQueryResult<PhotographerProfile>;
  defaultMarkup: number;
}) {
  const { t, i18n } = useTranslation("common");
  if (catalog.isError || profile.isError) return <SectionError text={t("pricing.prints.error")} />;
  if (catalog.data === undefined || profile.data === undefined) {
    return (
      <Stack spacing={1}>
        {[0, 1, 2].map((index) => (
          <Skeleton key={index} variant="rounded" height={48} />
        ))}
      </Stack>
    );
  }
  if (catalog.data.items.length === 0) return <Alert severity="info">{t("pricing.prints.empty")}</Alert>;
  const donation = profile.data.donationPercentStandard;
  const donationText = new Intl.NumberFormat(i18n.language, { maximumFractionDigits: 1 }).format(donation);
  const moneyHeader = (column: "costToSell" | "retail" | "profit", tip: string) => {
    const name = t(`pricing.prints.columns.${column}`);
    return (
      <TableCell align="right" sx={MONEY_COLUMN_SX}>
        <Box sx={{ display: "inline-flex", alignItems: "center", gap: 0.25 }}>
          {name}
          <InfoTip label={t("pricing.prints.about", { column: name })} title={tip} />
        </Box>
      </TableCell>
    );
  };
  const label = t("pricing.prints.tableLabel");
  return (
    <ScrollRegion label={label} variant="outlined">
      <Table size="small" aria-label={label}>
        <TableHead>
          <TableRow>
            <TableCell>{t("pricing.prints.columns.product")}</TableCell>
            {moneyHeader("costToSell", t("pricing.prints.tips.costToSell", { donationPercent: donationText }))}
            {moneyHeader("retail", t("pricing.prints.tips.retail"))}
            {moneyHeader("profit", t("pricing.prints.tips.profit"))}
            <TableCell sx={YOUR_PRICE_COLUMN_SX}>{t("pricing.prints.columns.yourPrice")}</TableCell>
          </TableRow>
        </TableHead>
        <TableBody>
          {catalog.data.items.map((row) => (
            <PrintRow key={row.item.id} row={row} defaultMarkup={defaultMarkup} donation={donation} />
          ))}
        </TableBody>
      </Table>
    </ScrollRegion>
  );
}
