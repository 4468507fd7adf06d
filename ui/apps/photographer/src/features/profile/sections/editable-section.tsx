// A settings card that shows values and switches to an edit form: Edit
// focuses the form's first field, leaving returns the focus to Edit.
import { AppButton, PencilIcon, SectionCard } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import CircularProgress from "@mui/material/CircularProgress";
import { useEffect, useRef, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

export interface EditableSectionProps {
  icon: ReactNode;
  title: string;
  description: string;
  editing: boolean;
  saving: boolean;
  canSave: boolean;
  onEdit: () => void;
  onCancel: () => void;
  onSave: () => void;
  view: ReactNode;
  form: ReactNode;
}

export function EditableSection({ icon, title, description, editing, saving, canSave, onEdit, onCancel, onSave, view, form }: EditableSectionProps) {
  const { t } = useTranslation("common");
  const editButton = useRef<HTMLButtonElement>(null);
  const formRef = useRef<HTMLFormElement>(null);
  const wasEditing = useRef(editing);

  useEffect(() => {
    if (editing && !wasEditing.current) formRef.current?.querySelector<HTMLElement>("input, select, textarea")?.focus();
    if (!editing && wasEditing.current) editButton.current?.focus();
    wasEditing.current = editing;
  }, [editing]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (canSave && !saving) onSave();
  };

  return (
    <SectionCard
      icon={icon}
      title={title}
      description={description}
      action={
        editing ? undefined : (
          <AppButton ref={editButton} variant="outlined" size="small" startIcon={<PencilIcon />} onClick={onEdit} aria-label={`${t("common.edit")} ${title}`}>
            {t("common.edit")}
          </AppButton>
        )
      }
    >
      {editing ? (
        <Box component="form" ref={formRef} noValidate onSubmit={submit} sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
          {form}
          <Box sx={{ display: "flex", justifyContent: "flex-end", gap: 1 }}>
            <AppButton variant="text" onClick={onCancel} disabled={saving}>
              {t("common.cancel")}
            </AppButton>
            <AppButton type="submit" disabled={saving || !canSave} startIcon={saving ? <CircularProgress size={16} color="inherit" /> : undefined}>
              {t("common.save")}
            </AppButton>
          </Box>
        </Box>
      ) : (
        view
      )}
    </SectionCard>
  );
}

/** A labelled value of a section's view; empty reads "Not provided". */
export function ViewValue({ label, value }: { label: string; value: ReactNode }) {
  const { t } = useTranslation("common");
  const empty = value === "" || value === null || value === undefined;
  return (
    <Box sx={{ mb: 1.5 }}>
      <Box component="dt" sx={{ typography: "caption", color: "text.secondary" }}>
        {label}
      </Box>
      <Box component="dd" sx={{ m: 0, typography: "body1", color: empty ? "text.secondary" : "text.primary" }}>
        {empty ? t("common.notProvided") : value}
      </Box>
    </Box>
  );
}
