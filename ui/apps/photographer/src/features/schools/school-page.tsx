// The school page: information, staff and the agreement manager, with the
// one-time handling of the `action` search field.
import Box from "@mui/material/Box";
import Breadcrumbs from "@mui/material/Breadcrumbs";
import Chip from "@mui/material/Chip";
import Link from "@mui/material/Link";
import Paper from "@mui/material/Paper";
import Stack from "@mui/material/Stack";
import Tooltip from "@mui/material/Tooltip";
import Typography from "@mui/material/Typography";
import { PageLayout, QueryState } from "@lumenfold/workspace-ui";
import { Link as RouterLink, useNavigate, useParams, useSearch } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useErrorReference } from "../logging/use-error-reference";
import { AgreementManager } from "./agreement-manager";
import type { School } from "./school-record";
import { useSchool } from "./use-schools";

export function SchoolPage() {
  const { t } = useTranslation(["schools", "common"]);
  const { schoolId = "" } = useParams({ strict: false }) as { schoolId?: string };
  const search = useSearch({ strict: false }) as { action?: string };
  const navigate = useNavigate();
  const school = useSchool(schoolId);
  const reference = useErrorReference(school.error);
  const [startRequest, setStartRequest] = useState<number>();
  const handled = useRef(false);

  // The search action is handled once, after the school has loaded; the
  // address then loses its search fields.
  useEffect(() => {
    if (handled.current || school.data === undefined || search.action === undefined) return;
    handled.current = true;
    if (search.action === "start-dpa") setStartRequest(Date.now());
    else document.getElementById("dpa")?.scrollIntoView({ behavior: "smooth" });
    void navigate({ to: "/dashboard/schools/$schoolId", params: { schoolId }, search: {}, replace: true });
  }, [school.data, search.action, navigate, schoolId]);

  return (
    <div data-screen="school">
      <PageLayout
        breadcrumbs={
          <Breadcrumbs>
            <Link component={RouterLink} to="/dashboard/schools">
              {t("common:nav.schools")}
            </Link>
            <Typography color="text.primary">{school.data?.name ?? ""}</Typography>
          </Breadcrumbs>
        }
      >
        <QueryState
          isLoading={school.isLoading}
          isError={school.isError}
          data={school.data}
          loadingLabel={t("common:common.loading")}
          errorContent={t("common:common.error")}
          errorReference={reference}
        >
          {(data) => (
            <Stack spacing={3}>
              <Information school={data} />
              {data.deletedAt === undefined && <Staff school={data} />}
              <Paper variant="outlined" sx={{ p: 3 }}>
                <AgreementManager school={data} startRequest={startRequest} />
              </Paper>
            </Stack>
          )}
        </QueryState>
      </PageLayout>
    </div>
  );
}

function Information({ school }: { school: School }) {
  const { t } = useTranslation("schools");
  return (
    <Paper variant="outlined" sx={{ p: 3 }} component="section" aria-labelledby="school-information">
      <Box sx={{ display: "flex", alignItems: "center", gap: 2, mb: 2 }}>
        <Typography id="school-information" variant="h5" sx={{ flex: 1 }}>
          {t("sections.information")}
        </Typography>
        {school.deletedAt !== undefined && <Chip label={t("detail.archivedBadge")} />}
      </Box>
      <Typography variant="subtitle2">{t("form.name")}</Typography>
      <Typography sx={{ mb: 2 }}>{school.name}</Typography>
      <Typography variant="subtitle2">{t("form.address")}</Typography>
      <Typography>{school.address}</Typography>
      <Typography>{`${school.city}, ${school.state} ${school.zipCode}`}</Typography>
    </Paper>
  );
}

function Staff({ school }: { school: School }) {
  const { t } = useTranslation("schools");
  return (
    <Paper variant="outlined" sx={{ p: 3 }} component="section" aria-labelledby="school-staff">
      <Typography id="school-staff" variant="h5" sx={{ mb: 2 }}>
        {t("sections.staff")}
      </Typography>
      <Stack spacing={1}>
        {school.contacts.map((contact) => {
          const name = `${contact.firstName} ${contact.lastName}`.trim();
          return (
            <Box key={contact.email} data-testid="school-contact" sx={{ display: "flex", gap: 2, alignItems: "center" }}>
              <Typography sx={{ flex: 1 }}>{name === "" ? contact.email : name}</Typography>
              <Typography variant="body2" color="text.secondary">
                {contact.email}
              </Typography>
              {contact.canSignDpa === true && (
                <Tooltip title={t("form.canSignDpaChipTooltip")}>
                  <Chip size="small" color="success" label={t("form.canSignDpaChipLabel")} />
                </Tooltip>
              )}
            </Box>
          );
        })}
      </Stack>
    </Paper>
  );
}
