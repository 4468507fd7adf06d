// The schools list: search, the active/archived toggle, one row per school
// with its agreement chip.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import TextField from "@mui/material/TextField";
import ToggleButton from "@mui/material/ToggleButton";
import ToggleButtonGroup from "@mui/material/ToggleButtonGroup";
import Typography from "@mui/material/Typography";
import { PageLayout, QueryState, useToast } from "@lumenfold/workspace-ui";
import { useNavigate } from "@tanstack/react-router";
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";

import { useErrorReference } from "../logging/use-error-reference";
import { SchoolFormDialog } from "./school-form-dialog";
import { SchoolLineDrawing } from "./school-line-drawing";
import type { Dpa, School } from "./school-record";
import { SchoolRows } from "./school-rows";
import { useSchoolSearch } from "./use-school-search";
import { useAgreements, useSchools } from "./use-schools";

const NO_SCHOOLS: readonly School[] = [];
const NO_AGREEMENTS: readonly Dpa[] = [];

export function SchoolsListPage() {
  const { t } = useTranslation(["schools", "common"]);
  const navigate = useNavigate();
  const { showToast } = useToast();
  const active = useSchools();
  const archived = useSchools({ archived: true });
  const agreements = useAgreements();
  const [query, setQuery] = useState("");
  const [showArchived, setShowArchived] = useState(false);
  const [adding, setAdding] = useState(false);
  const failed = active.error ?? archived.error;
  const reference = useErrorReference(failed);

  const current = showArchived ? archived : active;
  const { shown, settledQuery } = useSchoolSearch(current.data ?? NO_SCHOOLS, query);
  const hasArchived = (archived.data?.length ?? 0) > 0;
  const nothingAtAll = (active.data?.length ?? 0) === 0 && !hasArchived;

  // Kept across keystrokes, so the rows that stay in view are not rendered again.
  const open = useCallback(
    (school: School) => void navigate({ to: "/dashboard/schools/$schoolId", params: { schoolId: school.id } }),
    [navigate],
  );
  const copyEmail = useCallback(
    (email: string) => {
      void navigator.clipboard?.writeText(email).then(() => showToast(t("list.emailCopied"), "success"));
    },
    [showToast, t],
  );
  const addButton = (
    <Button variant="contained" onClick={() => setAdding(true)}>
      {t("list.addButton")}
    </Button>
  );

  return (
    <div data-screen="schools">
    <PageLayout
      title={t("common:nav.schools")}
      toolbar={
        <Box sx={{ display: "flex", gap: 2, alignItems: "center", flexWrap: "wrap" }}>
          <TextField
            size="small"
            type="search"
            value={query}
            onChange={(event) => setQuery(event.target.value)}
            placeholder={t("list.searchPlaceholder")}
            slotProps={{ htmlInput: { "aria-label": t("list.searchPlaceholder") } }}
          />
          {hasArchived && (
            <ToggleButtonGroup
              exclusive
              size="small"
              value={showArchived ? "archived" : "active"}
              onChange={(_event, value: string | null) => value !== null && setShowArchived(value === "archived")}
              aria-label={t("list.archivedToggleAriaLabel")}
            >
              <ToggleButton value="active">{t("list.archivedToggleActive")}</ToggleButton>
              <ToggleButton value="archived">{t("list.archivedToggleArchived")}</ToggleButton>
            </ToggleButtonGroup>
          )}
        </Box>
      }
      actions={addButton}
    >
      <QueryState
        isLoading={active.isLoading || archived.isLoading}
        isError={failed !== null}
        data={current.data}
        loadingLabel={t("common:common.loading")}
        errorContent={t("common:common.error")}
        errorReference={reference}
      >
        {() =>
          nothingAtAll ? (
            <Box sx={{ textAlign: "center", py: 6, display: "grid", gap: 2, justifyItems: "center" }}>
              <SchoolLineDrawing />
              <Typography>{t("list.empty")}</Typography>
              {addButton}
            </Box>
          ) : shown.length === 0 ? (
            <Typography sx={{ py: 4 }} color="text.secondary">
              {settledQuery !== "" ? t("list.noMatches") : showArchived ? t("list.archivedEmpty") : t("list.empty")}
            </Typography>
          ) : (
            <SchoolRows
              schools={shown}
              agreements={agreements.isLoading ? undefined : (agreements.data ?? NO_AGREEMENTS)}
              faded={showArchived}
              label={t("common:nav.schools")}
              copyLabel={t("form.copyEmailLabel")}
              onOpen={open}
              onCopyEmail={copyEmail}
            />
          )
        }
      </QueryState>
      <SchoolFormDialog
        open={adding}
        onClose={() => setAdding(false)}
        onCreated={open}
      />
    </PageLayout>
    </div>
  );
}
