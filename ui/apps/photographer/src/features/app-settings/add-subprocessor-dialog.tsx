// The dialog that declares a subprocessor; Cancel or closing clears it.
import { AppDialog, DialogActionsRow, DialogForm, FormTextField } from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Checkbox from "@mui/material/Checkbox";
import Chip from "@mui/material/Chip";
import DialogContent from "@mui/material/DialogContent";
import FormControlLabel from "@mui/material/FormControlLabel";
import Typography from "@mui/material/Typography";
import type { Subprocessor } from "@lumenfold/workspace-ui";
import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";

import { buildSubprocessor, canAddSubprocessor, dataCategoriesOf, EMPTY_SUBPROCESSOR_FORM, NAME_MAX, PURPOSE_MAX, type SubprocessorForm } from "./subprocessor-entry";

export interface AddSubprocessorDialogProps {
  open: boolean;
  saving: boolean;
  onClose: () => void;
  /** Saves the entry; resolves true once it is stored. */
  onAdd: (entry: Subprocessor) => Promise<boolean>;
}

export function AddSubprocessorDialog({ open, saving, onClose, onAdd }: AddSubprocessorDialogProps) {
  const { t } = useTranslation("common");
  const [form, setForm] = useState<SubprocessorForm>(EMPTY_SUBPROCESSOR_FORM);
  const [invalid, setInvalid] = useState(false);
  const set = <K extends keyof SubprocessorForm>(key: K, value: SubprocessorForm[K]) => setForm((previous) => ({ ...previous, [key]: value }));

  const close = () => {
    setForm(EMPTY_SUBPROCESSOR_FORM);
    setInvalid(false);
    onClose();
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (!canAddSubprocessor(form) || saving) return;
    const entry = buildSubprocessor(form, crypto.randomUUID(), new Date());
    if (entry === null) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    if (await onAdd(entry)) close();
  };

  const categories = dataCategoriesOf(form.categories);
  return (
    <AppDialog open={open} onClose={close} title={t("appSettings.addSubprocessor.title")} width="sm" pending={saving}>
      <DialogForm onSubmit={(event) => void submit(event)}>
        <DialogContent sx={{ display: "flex", flexDirection: "column", gap: 2, pt: 0 }}>
          <Typography variant="body2" color="text.secondary">
            {t("appSettings.addSubprocessor.intro")}
          </Typography>
          {invalid && <Alert severity="error">{t("appSettings.addSubprocessor.invalid")}</Alert>}
          <FormTextField
            id="subprocessor-name"
            label={t("appSettings.addSubprocessor.name")}
            value={form.name}
            onChange={(event) => set("name", event.target.value)}
            required
            fullWidth
            inputProps={{ maxLength: NAME_MAX }}
          />
          <FormTextField
            id="subprocessor-purpose"
            label={t("appSettings.addSubprocessor.purpose")}
            value={form.purpose}
            onChange={(event) => set("purpose", event.target.value)}
            required
            fullWidth
            multiline
            minRows={2}
            inputProps={{ maxLength: PURPOSE_MAX }}
            helperText={t("appSettings.addSubprocessor.purposeHint")}
          />
          <Box>
            <FormTextField
              id="subprocessor-categories"
              label={t("appSettings.addSubprocessor.categories")}
              value={form.categories}
              onChange={(event) => set("categories", event.target.value)}
              required
              fullWidth
              helperText={t("appSettings.addSubprocessor.categoriesHint")}
            />
            {categories.length > 0 && (
              <Box sx={{ display: "flex", flexWrap: "wrap", gap: 0.5, mt: 1 }}>
                {categories.map((category, index) => (
                  <Chip key={`${index}-${category}`} label={category} size="small" />
                ))}
              </Box>
            )}
          </Box>
          <FormTextField
            id="subprocessor-url"
            label={t("appSettings.addSubprocessor.url")}
            value={form.vendorUrl}
            onChange={(event) => set("vendorUrl", event.target.value)}
            fullWidth
            inputProps={{ inputMode: "url" }}
            helperText={t("appSettings.addSubprocessor.urlHint")}
          />
          <FormControlLabel
            required
            control={<Checkbox checked={form.acknowledged} onChange={(event) => set("acknowledged", event.target.checked)} />}
            label={<Typography variant="body2">{t("appSettings.addSubprocessor.acknowledgment")}</Typography>}
          />
        </DialogContent>
        <DialogActionsRow onCancel={close} cancelLabel={t("common.cancel")} pending={saving}>
          <Button type="submit" variant="contained" disabled={!canAddSubprocessor(form)} loading={saving}>
            {t("appSettings.addSubprocessor.submit")}
          </Button>
        </DialogActionsRow>
      </DialogForm>
    </AppDialog>
  );
}
