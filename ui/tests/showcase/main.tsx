import { AppButton, ConfirmDialog, darkTheme, lightTheme, ToastProvider, useToast, AppDialog, DialogActionsRow } from "@lumenfold/workspace-ui";
import CssBaseline from "@mui/material/CssBaseline";
import DialogContent from "@mui/material/DialogContent";
import { ThemeProvider } from "@mui/material/styles";
import Typography from "@mui/material/Typography";
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";

const mode = new URLSearchParams(location.search).get("mode") === "dark" ? "dark" : "light";

function Showcase() {
  const { showToast } = useToast();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [pending, setPending] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [outcome, setOutcome] = useState("none");
  return (
    <main style={{ padding: 24 }}>
      <Typography variant="h1">Showcase</Typography>
      <section aria-label="Buttons" style={{ display: "flex", gap: 8, marginTop: 16 }}>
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
      </section>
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
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ThemeProvider theme={mode === "dark" ? darkTheme : lightTheme}>
      <CssBaseline />
      <ToastProvider closeLabel="Close">
        <Showcase />
      </ToastProvider>
    </ThemeProvider>
  </StrictMode>,
);
