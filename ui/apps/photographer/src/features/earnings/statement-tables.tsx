// The statement's three views: the year's totals as a definition list, the
// months as a table and the sales tax by state.
import { formatCents, ScrollRegion } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Table from "@mui/material/Table";
import TableBody from "@mui/material/TableBody";
import TableCell from "@mui/material/TableCell";
import TableHead from "@mui/material/TableHead";
import TableRow from "@mui/material/TableRow";
import Typography from "@mui/material/Typography";
import { useTranslation } from "react-i18next";

import { MONTH_COLUMNS, monthName, shownTotalsLines } from "./statement-lines";
import type { EarningsStatement } from "./statement-record";

const FIGURES = { fontVariantNumeric: "tabular-nums" } as const;

function Heading({ id, children }: { id: string; children: string }) {
  return (
    <Typography id={id} variant="h6" component="h2" sx={{ mb: 1.5 }}>
      {children}
    </Typography>
  );
}

export function StatementTotals({ statement }: { statement: EarningsStatement }) {
  const { t, i18n } = useTranslation("common");
  return (
    <Box>
      <Heading id="earnings-totals-heading">{t("earnings.totalsHeading", { year: statement.year })}</Heading>
      <Box component="dl" sx={{ maxWidth: 640, m: 0 }}>
        {shownTotalsLines(statement.totals).map((line) => {
          const net = line.key === "netEarnings";
          return (
            <Box
              key={line.key}
              sx={{
                display: "flex",
                justifyContent: "space-between",
                gap: 2,
                py: 0.75,
                ...(net ? { borderTop: 1, borderColor: "divider", mt: 0.5, pt: 1.25, fontWeight: 700 } : {}),
              }}
            >
              <Box component="dt" sx={{ fontWeight: "inherit" }}>
                {t(`earnings.lines.${line.key}`)}
              </Box>
              <Box component="dd" sx={{ m: 0, fontWeight: "inherit", ...FIGURES }}>
                {formatCents(line.cents, i18n.language)}
              </Box>
            </Box>
          );
        })}
      </Box>
    </Box>
  );
}

export function MonthTable({ statement }: { statement: EarningsStatement }) {
  const { t, i18n } = useTranslation("common");
  const locale = i18n.language;
  return (
    <Box>
      <Heading id="earnings-months-heading">{t("earnings.monthsHeading")}</Heading>
      <ScrollRegion label={t("earnings.monthsHeading")} variant="outlined">
        <Table size="small" aria-labelledby="earnings-months-heading">
          <TableHead>
            <TableRow>
              <TableCell>{t("earnings.columns.month")}</TableCell>
              {MONTH_COLUMNS.map((column) => (
                <TableCell key={column.key} align="right">
                  {t(`earnings.columns.${column.key}`)}
                </TableCell>
              ))}
              <TableCell align="right">{t("earnings.columns.orders")}</TableCell>
            </TableRow>
          </TableHead>
          <TableBody>
            {statement.months.map((month) => (
              <TableRow key={month.month}>
                <TableCell component="th" scope="row">
                  {monthName(statement.year, month.month, locale)}
                </TableCell>
                {MONTH_COLUMNS.map((column) => (
                  <TableCell key={column.key} align="right" sx={FIGURES}>
                    {formatCents(month[column.field], locale)}
                  </TableCell>
                ))}
                <TableCell align="right" sx={FIGURES}>
                  {new Intl.NumberFormat(locale).format(month.orderCount)}
                </TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      </ScrollRegion>
    </Box>
  );
}

export function StateTable({ statement }: { statement: EarningsStatement }) {
  const { t, i18n } = useTranslation("common");
  return (
    <Box>
      <Heading id="earnings-states-heading">{t("earnings.byStateHeading")}</Heading>
      <Table size="small" aria-labelledby="earnings-states-heading" sx={{ maxWidth: 640 }}>
        <TableHead>
          <TableRow>
            <TableCell>{t("earnings.stateColumns.state")}</TableCell>
            <TableCell align="right">{t("earnings.stateColumns.taxableSales")}</TableCell>
            <TableCell align="right">{t("earnings.stateColumns.taxRemitted")}</TableCell>
          </TableRow>
        </TableHead>
        <TableBody>
          {statement.salesTaxByState.map((row) => (
            <TableRow key={row.state}>
              <TableCell component="th" scope="row">
                {row.state}
              </TableCell>
              <TableCell align="right" sx={FIGURES}>
                {formatCents(row.taxableSalesCents, i18n.language)}
              </TableCell>
              <TableCell align="right" sx={FIGURES}>
                {formatCents(row.taxRemittedCents, i18n.language)}
              </TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
    </Box>
  );
}
