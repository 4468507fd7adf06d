// The statement as a CSV file: fetched from the service as it is, named as
// the service suggests, and written where the photographer picks through the
// core's save dialog.
import type { ApiClient } from "@lumenfold/api-client";

import { invokeCore, type SaveUrlResult } from "../shell-bridge/core-commands";

export const STATEMENT_CSV_PATH = "/api/orders/earnings-statement.csv";

// The first filename="…" parameter; a name that is empty or not quoted does not count.
const QUOTED_FILE_NAME = /(?:^|[\s;])filename="([^"]+)"/i;

/** The double-quoted name of the Content-Disposition header, else "lumenfold-earnings-<year>.csv". */
export function statementCsvFileName(contentDisposition: string | null, year: number): string {
  const quoted = contentDisposition === null ? null : QUOTED_FILE_NAME.exec(contentDisposition);
  return quoted?.[1] ?? `lumenfold-earnings-${year}.csv`;
}

export interface StatementCsv {
  text: string;
  fileName: string;
}

/** The year's CSV as the service sends it; rejects for an answer outside 2xx. */
export async function fetchStatementCsv(client: ApiClient, year: number): Promise<StatementCsv> {
  const response = await client.fetchRaw(STATEMENT_CSV_PATH, { params: { year: String(year) } });
  if (!response.ok) throw new Error(`CSV export failed with status ${response.status}`);
  const text = await response.text();
  return { text, fileName: statementCsvFileName(response.headers.get("content-disposition"), year) };
}

/** Asks the core to save the text behind its save dialog; "cancelled" when the dialog was dismissed. */
export function saveStatementCsv(csv: StatementCsv): Promise<SaveUrlResult> {
  return invokeCore("save_text_to_disk", { contents: csv.text, suggestedFilename: csv.fileName, extension: "csv" });
}
