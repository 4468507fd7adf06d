// The earnings screen: a year's statement with its totals, months and sales
// tax by state, its CSV download, and a shortcut to the tax forms at the
// payments provider.
import { FormSelect, formatCents, PageLayout } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import MenuItem from "@mui/material/MenuItem";
import Skeleton from "@mui/material/Skeleton";
import Typography from "@mui/material/Typography";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { useConnectLoginLink } from "../payouts/connect-links";
import { isEmptyStatement } from "./statement-lines";
import type { EarningsStatement } from "./statement-record";
import { MonthTable, StatementTotals, StateTable } from "./statement-tables";
import { statementYears } from "./statement-years";
import { useEarningsStatement } from "./use-earnings-statement";
import { useStatementExport } from "./use-statement-export";

export function EarningsPage() {
  const { t } = useTranslation("common");
  const [years] = useState(() => statementYears(Date.now()));
  const [year, setYear] = useState(years[0]!);
  const statement = useEarningsStatement(year);
  const { exporting, exportCsv } = useStatementExport();
  const dashboard = useConnectLoginLink();
  useViewedReport(year, statement.data !== undefined);

  const toolbar = (
    <Box sx={{ display: "flex", flexWrap: "wrap", alignItems: "flex-end", gap: 2 }}>
      <FormSelect<number>
        id="earnings-year"
        label={t("earnings.yearLabel")}
        value={year}
        onChange={(event) => setYear(Number(event.target.value))}
        sx={{ minWidth: { sm: 160 } }}
      >
        {years.map((option) => (
          <MenuItem key={option} value={option}>
            {option}
          </MenuItem>
        ))}
      </FormSelect>
      <Button variant="contained" disabled={exporting || statement.data === undefined} onClick={() => void exportCsv(year)}>
        {t("earnings.downloadCsv")}
      </Button>
      <Button variant="outlined" disabled={dashboard.isPending} onClick={() => dashboard.mutate()}>
        {t("earnings.stripeTaxForms")}
      </Button>
    </Box>
  );

  const retrying = statement.isError && statement.isFetching;
  return (
    <div data-screen="earnings">
      <PageLayout title={t("earnings.title")} width="extended" toolbar={toolbar}>
        <Typography variant="body2" color="text.secondary" sx={{ mb: 2 }}>
          {t("earnings.basisNote")}
        </Typography>
        {dashboard.isError && (
          <Alert severity="error" sx={{ mb: 2 }}>
            {t("payouts.errorOpeningDashboard")}
          </Alert>
        )}
        {statement.isPending || retrying ? (
          <Skeleton variant="rounded" height={320} data-testid="earnings-loading" />
        ) : statement.isError ? (
          <Alert
            severity="error"
            action={
              <Button color="inherit" size="small" onClick={() => void statement.refetch()}>
                {t("common.retry")}
              </Button>
            }
          >
            {t("earnings.error")}
          </Alert>
        ) : (
          <StatementView statement={statement.data} />
        )}
      </PageLayout>
    </div>
  );
}

function StatementView({ statement }: { statement: EarningsStatement }) {
  const { t, i18n } = useTranslation("common");
  if (isEmptyStatement(statement)) return <Alert severity="info">{t("earnings.empty")}</Alert>;
  const owed = statement.totals.deliveryShippingOwedCents;
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 4 }}>
      {statement.ordersMissingSnapshot > 0 && (
        <Alert severity="warning">{t("earnings.missingSnapshot", { count: statement.ordersMissingSnapshot })}</Alert>
      )}
      {owed > 0 && (
        <Alert severity="info">{t("earnings.deliveryShippingOwed", { amount: formatCents(owed, i18n.language) })}</Alert>
      )}
      <StatementTotals statement={statement} />
      <MonthTable statement={statement} />
      {statement.salesTaxByState.length > 0 && <StateTable statement={statement} />}
    </Box>
  );
}

/**
 * Reports a loaded statement once per year shown, not again for a refetch of
 * the same year. A statement that loads before the analytics client is
 * reported once the client is there.
 */
function useViewedReport(year: number, loaded: boolean) {
  const { capture, client } = useAnalytics();
  const lastReported = useRef<number | null>(null);
  useEffect(() => {
    if (!loaded || client === null || lastReported.current === year) return;
    lastReported.current = year;
    capture("earnings_statement_viewed", { year });
  }, [year, loaded, client, capture]);
}
