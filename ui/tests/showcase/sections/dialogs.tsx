import { AppButton, AppDialog, ConfirmDialog, DialogActionsRow, useToast } from "@lumenfold/workspace-ui";
import DialogContent from "@mui/material/DialogContent";
import { useState } from "react";

export function DialogsSection() {
  const { showToast } = useToast();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [pending, setPending] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [outcome, setOutcome] = useState("none");
  return (
    <section aria-label="Buttons">
      <div style={{ display: "flex", gap: 8, marginTop: 16, flexWrap: "wrap" }}>
        <AppButton onClick={() => setDialogOpen(true)}>Open dialog</AppButton>
        <AppButton variant="outlined" color="warning" onClick={() => setConfirmOpen(true)}>
          Remove photos
        </AppButton>
        <AppButton variant="text" onClick={() => showToast("Saved", "success")}>
          Save
        </AppButton>
        <AppButton variant="text" onClick={() => showToast("Could not save", "error")}>
          Fail
        </AppButton>
      </div>
      <p data-testid="outcome">{outcome}</p>
      <AppDialog open={dialogOpen} onClose={() => setDialogOpen(false)} title="Edit engagement" pending={pending}>
        <DialogContent>
          <label>
            <input type="checkbox" checked={pending} onChange={(e) => setPending(e.target.checked)} /> Saving
          </label>
        </DialogContent>
        <DialogActionsRow onCancel={() => setDialogOpen(false)} cancelLabel="Cancel" pending={pending}>
          <AppButton onClick={() => setDialogOpen(false)}>Done</AppButton>
        </DialogActionsRow>
      </AppDialog>
      <ConfirmDialog
        open={confirmOpen}
        onClose={() => {
          setConfirmOpen(false);
          setOutcome("cancelled");
        }}
        onConfirm={() => {
          setConfirmOpen(false);
          setOutcome("confirmed");
        }}
        title="Remove 3 photos?"
        message="They move to the Trash."
        confirmText="Remove"
        cancelText="Cancel"
        confirmColor="error"
        severity="warning"
      />
    </section>
  );
}
