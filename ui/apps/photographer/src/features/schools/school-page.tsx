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
import Button from "@mui/material/Button";
import ButtonBase from "@mui/material/ButtonBase";
import IconButton from "@mui/material/IconButton";
import { ClipboardDocumentIcon, ConfirmDialog, PageLayout, QueryState, TrashIcon, useToast } from "@lumenfold/workspace-ui";
import { Link as RouterLink, useNavigate, useParams, useSearch } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { useAnalytics } from "../analytics/analytics";
import { useErrorReference } from "../logging/use-error-reference";
import { InformationEditor } from "./information-editor";
import { AgreementManager } from "./agreement-manager";
import { ContactDialog } from "./contact-dialog";
import type { Contact, School } from "./school-record";
import { contactRemovalBlock } from "./school-rules";
import { useAgreements, useSchool, useUpdateSchool } from "./use-schools";
import { useEngagements } from "../engagements/use-engagements";
import { DangerZone, RestoreSection } from "./school-removal";
import { removalPlan } from "./school-rules";

export function SchoolPage() {
  const { t } = useTranslation(["schools", "common"]);
  const { schoolId = "" } = useParams({ strict: false }) as { schoolId?: string };
  const search = useSearch({ strict: false }) as { action?: string };
  const navigate = useNavigate();
  const school = useSchool(schoolId);
  const { capture } = useAnalytics();
  const reference = useErrorReference(school.error);
  const [startRequest, setStartRequest] = useState<number>();
  const [contactDialog, setContactDialog] = useState<ContactDialogState>();
  // "add-contact" arms a start that fires once a contact who may sign exists.
  const [armed, setArmed] = useState(false);
  const handled = useRef(false);

  // The search action is handled once, after the school has loaded; the
  // address then loses its search fields.
  useEffect(() => {
    if (handled.current || school.data === undefined || search.action === undefined) return;
    handled.current = true;
    if (search.action === "start-dpa") setStartRequest(Date.now());
    else if (search.action === "add-contact") {
      setContactDialog({ index: "new" });
      setArmed(true);
    } else document.getElementById("dpa")?.scrollIntoView({ behavior: "smooth" });
    void navigate({ to: "/dashboard/schools/$schoolId", params: { schoolId }, search: {}, replace: true });
  }, [school.data, search.action, navigate, schoolId]);

  useEffect(() => {
    if (!armed || contactDialog !== undefined) return;
    if (school.data?.contacts.some((c) => c.canSignDpa === true) === true) {
      setArmed(false);
      setStartRequest(Date.now());
    }
  }, [armed, contactDialog, school.data]);

  const dialogClosed = (contacts: Contact[] | undefined) => {
    if (contacts === undefined || !contacts.some((c) => c.canSignDpa === true)) setArmed(false);
    setContactDialog(undefined);
  };

  return (
    <div data-screen="school">
      <PageLayout
        actions={
          school.data !== undefined && school.data.deletedAt === undefined ? (
            <Button
              variant="contained"
              onClick={() => {
                capture("schedule_picture_day_cta_clicked", { schoolId });
                void navigate({ to: "/dashboard/scheduling", search: { action: "new", schoolId } });
              }}
            >
              {t("detail.schedulePictureDay")}
            </Button>
          ) : undefined
        }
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
              {data.deletedAt === undefined && (
                <Staff school={data} dialog={contactDialog} onDialog={setContactDialog} onDialogClosed={dialogClosed} />
              )}
              <Paper variant="outlined" sx={{ p: 3 }}>
                <AgreementManager school={data} startRequest={startRequest} />
              </Paper>
              {data.deletedAt !== undefined ? <RestoreSection school={data} /> : <Removal school={data} />}
            </Stack>
          )}
        </QueryState>
      </PageLayout>
    </div>
  );
}

function Information({ school }: { school: School }) {
  const { t } = useTranslation("schools");
  const [editing, setEditing] = useState(false);
  const editButton = useRef<HTMLButtonElement>(null);
  const leave = () => {
    setEditing(false);
    requestAnimationFrame(() => editButton.current?.focus());
  };
  return (
    <Paper variant="outlined" sx={{ p: 3 }} component="section" aria-labelledby="school-information">
      <Box sx={{ display: "flex", alignItems: "center", gap: 2, mb: 2 }}>
        <Typography id="school-information" variant="h5" sx={{ flex: 1 }}>
          {t("sections.information")}
        </Typography>
        {school.deletedAt !== undefined ? (
          <Chip label={t("detail.archivedBadge")} />
        ) : (
          !editing && (
            <Button ref={editButton} onClick={() => setEditing(true)}>
              {t("detail.edit")}
            </Button>
          )
        )}
      </Box>
      {editing ? (
        <InformationEditor school={school} onDone={leave} />
      ) : (
        <>
          <Typography variant="subtitle2">{t("form.name")}</Typography>
          <Typography sx={{ mb: 2 }}>{school.name}</Typography>
          <Typography variant="subtitle2">{t("form.address")}</Typography>
          <Typography>{school.address}</Typography>
          <Typography>{`${school.city}, ${school.state} ${school.zipCode}`}</Typography>
        </>
      )}
    </Paper>
  );
}

interface StaffProps {
  school: School;
  dialog: ContactDialogState;
  onDialog: (state: ContactDialogState) => void;
  /** Told when the dialog closes: saved contacts, or nothing when cancelled. */
  onDialogClosed: (contacts: Contact[] | undefined) => void;
}

export type ContactDialogState = { index: number | "new" } | undefined;

function Staff({ school, dialog, onDialog, onDialogClosed }: StaffProps) {
  const { t } = useTranslation("schools");
  const { showToast } = useToast();
  const update = useUpdateSchool(school.id);
  const [removing, setRemoving] = useState<number>();
  const save = (contacts: Contact[]) =>
    update.mutate({ contacts }, { onError: () => showToast(t("detail.saveError"), "error") });
  const copy = (email: string) => void navigator.clipboard?.writeText(email).then(() => showToast(t("list.emailCopied"), "success"));
  const editing = dialog === undefined ? undefined : dialog.index === "new" ? undefined : school.contacts[dialog.index];
  const others = dialog === undefined ? [] : school.contacts.filter((_c, i) => i !== dialog.index);
  const nameOf = (c: Contact) => `${c.firstName} ${c.lastName}`.trim() || c.email;
  return (
    <Paper variant="outlined" sx={{ p: 3 }} component="section" aria-labelledby="school-staff">
      <Box sx={{ display: "flex", alignItems: "center", mb: 2 }}>
        <Typography id="school-staff" variant="h5" sx={{ flex: 1 }}>
          {t("sections.staff")}
        </Typography>
        <Button onClick={() => onDialog({ index: "new" })}>{t("form.addContact")}</Button>
      </Box>
      <Stack spacing={1}>
        {school.contacts.map((contact, index) => {
          const blocked = contactRemovalBlock(school.contacts, index);
          return (
            <Box key={contact.email} data-testid="school-contact" sx={{ display: "flex", gap: 1, alignItems: "center" }}>
              <ButtonBase
                onClick={() => onDialog({ index })}
                aria-label={t("form.editContactLabel", { name: nameOf(contact) })}
                sx={{ flex: 1, justifyContent: "flex-start", textAlign: "left", gap: 2, py: 1 }}
              >
                <Typography>{nameOf(contact)}</Typography>
                <Typography variant="body2" color="text.secondary">
                  {contact.email}
                </Typography>
              </ButtonBase>
              <IconButton size="small" aria-label={t("form.copyEmailLabel")} onClick={() => copy(contact.email)}>
                <ClipboardDocumentIcon />
              </IconButton>
              {contact.canSignDpa === true && (
                <Tooltip title={t("form.canSignDpaChipTooltip")}>
                  <Chip size="small" color="success" label={t("form.canSignDpaChipLabel")} />
                </Tooltip>
              )}
              <Tooltip title={blocked === undefined ? "" : t(`form.deleteDisabled.${blocked}`)}>
                <span>
                  <IconButton
                    size="small"
                    disabled={blocked !== undefined}
                    aria-label={t("form.removeContactLabel", { name: nameOf(contact) })}
                    onClick={() => setRemoving(index)}
                  >
                    <TrashIcon />
                  </IconButton>
                </span>
              </Tooltip>
            </Box>
          );
        })}
      </Stack>
      {dialog !== undefined && (
        <ContactDialog
          contact={editing}
          others={others}
          onCancel={() => onDialogClosed(undefined)}
          onSave={(saved) => {
            const contacts =
              dialog.index === "new" ? [...school.contacts, saved] : school.contacts.map((c, i) => (i === dialog.index ? saved : c));
            save(contacts);
            onDialogClosed(contacts);
          }}
        />
      )}
      <ConfirmDialog
        open={removing !== undefined}
        onClose={() => setRemoving(undefined)}
        title={t("form.removeContactTitle")}
        message={removing === undefined ? "" : t("form.removeContactConfirm", { name: nameOf(school.contacts[removing]!) })}
        confirmText={t("form.removeContactButton")}
        cancelText={t("form.contactCancel")}
        confirmColor="error"
        onConfirm={() => {
          if (removing !== undefined) save(school.contacts.filter((_c, i) => i !== removing));
          setRemoving(undefined);
        }}
      />
    </Paper>
  );
}

function Removal({ school }: { school: School }) {
  const engagements = useEngagements({ schoolId: school.id, includeArchived: true });
  const agreements = useAgreements(school.id);
  if (engagements.data === undefined || agreements.data === undefined) return null;
  const plan = removalPlan(school, engagements.data, agreements.data);
  return plan.mode === "already_archived" ? null : <DangerZone school={school} plan={plan} />;
}
