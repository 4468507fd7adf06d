// Downloading the shown year's statement as CSV: one export at a time, the
// outcome told in a toast, a dismissed save dialog told nothing.
import { useApiClient } from "@lumenfold/api-client";
import { createLogger } from "@lumenfold/workspace-core";
import { useToast } from "@lumenfold/workspace-ui";
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { fetchStatementCsv, saveStatementCsv } from "./csv-export";

const log = createLogger("earnings");

export function useStatementExport() {
  const { t } = useTranslation("common");
  const client = useApiClient();
  const { showToast } = useToast();
  const { capture } = useAnalytics();
  const [exporting, setExporting] = useState(false);

  const exportCsv = useCallback(
    async (year: number) => {
      setExporting(true);
      try {
        const saved = await saveStatementCsv(await fetchStatementCsv(client, year));
        if (saved.status === "saved") {
          showToast(t("earnings.saved"), "success");
          capture("earnings_statement_exported", { year, format: "csv" });
        }
      } catch (error) {
        log.error("Failed to export the earnings statement", { year, error });
        showToast(t("earnings.saveFailed"), "error");
      } finally {
        setExporting(false);
      }
    },
    [client, showToast, t, capture],
  );

  return { exporting, exportCsv };
}
