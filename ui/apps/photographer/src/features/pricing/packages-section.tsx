// The package tiers' prices, and the Gold perk below them.
import Skeleton from "@mui/material/Skeleton";
import Table from "@mui/material/Table";
import TableBody from "@mui/material/TableBody";
import TableCell from "@mui/material/TableCell";
import TableHead from "@mui/material/TableHead";
import TableRow from "@mui/material/TableRow";
import { ScrollRegion, type PhotographerProfile } from "@lumenfold/workspace-ui";
import type { UseQueryResult } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";

import { GoldPerkEditor } from "./gold-perk-editor";
import { PackageRow } from "./package-row";
import type { LabCatalog } from "./pricing-record";
import { SectionError } from "./section-notices";

export function PackagesSection({ catalog, profile }: { catalog: UseQueryResult<LabCatalog>; profile: UseQueryResult<PhotographerProfile> }) {
  const { t } = useTranslation("common");
  if (catalog.isError || profile.isError) return <SectionError text={t("pricing.packages.error")} />;
  if (catalog.data === undefined || profile.data === undefined) return <Skeleton variant="rounded" height={240} />;
  const label = t("pricing.packages.tableLabel");
  return (
    <>
      <ScrollRegion label={label} variant="outlined">
        <Table size="small" aria-label={label}>
          <TableHead>
            <TableRow>
              <TableCell>{t("pricing.packages.columns.package")}</TableCell>
              <TableCell align="right" sx={{ width: 120 }}>
                {t("pricing.packages.columns.alaCarte")}
              </TableCell>
              <TableCell align="right" sx={{ width: 120 }}>
                {t("pricing.packages.columns.packagePrice")}
              </TableCell>
              <TableCell align="right" sx={{ width: 420 }}>
                {t("pricing.packages.columns.yourPrice")}
              </TableCell>
            </TableRow>
          </TableHead>
          <TableBody>
            {catalog.data.packages.map((row) => (
              <PackageRow key={row.tier} row={row} profile={profile.data} />
            ))}
          </TableBody>
        </Table>
      </ScrollRegion>
      <GoldPerkEditor profile={profile.data} rows={catalog.data.items} />
    </>
  );
}
