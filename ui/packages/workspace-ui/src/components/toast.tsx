import Alert, { type AlertColor } from "@mui/material/Alert";
import Snackbar from "@mui/material/Snackbar";
import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";

export type ToastSeverity = AlertColor;

interface ToastState {
  open: boolean;
  message: ReactNode;
  severity: ToastSeverity;
  /** Grows with each toast, so that a replacing toast restarts the hide timer. */
  serial: number;
}

const ToastContext = createContext<((message: ReactNode, severity?: ToastSeverity) => void) | null>(null);

/** Owns the application's one notification. */
export function ToastProvider({ children, closeLabel }: { children: ReactNode; closeLabel?: string }) {
  const [state, setState] = useState<ToastState>({ open: false, message: "", severity: "info", serial: 0 });
  const showToast = useCallback((message: ReactNode, severity: ToastSeverity = "info") => {
    setState((previous) => ({ open: true, message, severity, serial: previous.serial + 1 }));
  }, []);
  const close = useCallback((_event?: unknown, reason?: string) => {
    // A click elsewhere on the page leaves the notification up.
    if (reason === "clickaway") return;
    setState((previous) => ({ ...previous, open: false }));
  }, []);
  const value = useMemo(() => showToast, [showToast]);
  return (
    <ToastContext.Provider value={value}>
      {children}
      <Snackbar
        key={state.serial}
        open={state.open}
        autoHideDuration={4_000}
        onClose={close}
        anchorOrigin={{ vertical: "bottom", horizontal: "center" }}
      >
        <Alert variant="filled" severity={state.severity} onClose={close} slotProps={{ closeButton: { "aria-label": closeLabel } }}>
          {state.message}
        </Alert>
      </Snackbar>
    </ToastContext.Provider>
  );
}

export function useToast(): { showToast: (message: ReactNode, severity?: ToastSeverity) => void } {
  const showToast = useContext(ToastContext);
  if (showToast === null) throw new Error("useToast must be used within a ToastProvider");
  return { showToast };
}
