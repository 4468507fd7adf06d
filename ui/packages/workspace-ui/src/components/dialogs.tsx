import Alert, { type AlertColor } from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button, { type ButtonProps } from "@mui/material/Button";
import Dialog, { type DialogProps } from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import { useId, type FormEvent, type ReactNode, type Ref } from "react";

export interface AppDialogProps {
  open: boolean;
  onClose?: () => void;
  title: ReactNode;
  titleAction?: ReactNode;
  width?: DialogProps["maxWidth"];
  /** While true neither Escape nor the backdrop closes the dialog. */
  pending?: boolean;
  onExited?: () => void;
  describedBy?: string;
  children?: ReactNode;
}

export function AppDialog({ open, onClose, title, titleAction, width = "sm", pending = false, onExited, describedBy, children }: AppDialogProps) {
  const titleId = useId();
  return (
    <Dialog
      open={open}
      onClose={pending ? undefined : onClose}
      fullWidth
      maxWidth={width}
      aria-labelledby={titleId}
      aria-describedby={describedBy}
      slotProps={{ transition: { onExited } }}
    >
      {titleAction === undefined ? (
        <DialogTitle id={titleId}>{title}</DialogTitle>
      ) : (
        <Box sx={{ display: "flex", alignItems: "center", gap: 2, pr: 3 }}>
          <DialogTitle id={titleId} sx={{ flex: 1 }}>
            {title}
          </DialogTitle>
          {titleAction}
        </Box>
      )}
      {children}
    </Dialog>
  );
}

export interface DialogActionsRowProps {
  onCancel?: () => void;
  cancelLabel?: ReactNode;
  placement?: "actions" | "content";
  pending?: boolean;
  cancelRef?: Ref<HTMLButtonElement>;
  autoFocusCancel?: boolean;
  children?: ReactNode;
}

export function DialogActionsRow({ onCancel, cancelLabel, placement = "actions", pending = false, cancelRef, autoFocusCancel, children }: DialogActionsRowProps) {
  if (onCancel === undefined && children === undefined) return null;
  const row = (
    <>
      {onCancel !== undefined && (
        <Button type="button" onClick={onCancel} disabled={pending} ref={cancelRef} autoFocus={autoFocusCancel}>
          {cancelLabel}
        </Button>
      )}
      <Box sx={{ flex: 1 }} />
      {children}
    </>
  );
  if (placement === "actions") return <DialogActions sx={{ gap: 1, pt: 2, px: 3, pb: 3 }}>{row}</DialogActions>;
  return <Box sx={{ display: "flex", gap: 1, mt: 3 }}>{row}</Box>;
}

/** A form that fills the dialog, so content and actions sit in one form. */
export function DialogForm({ onSubmit, children }: { onSubmit: (event: FormEvent<HTMLFormElement>) => void; children: ReactNode }) {
  return (
    <Box component="form" onSubmit={onSubmit} sx={{ display: "flex", flexDirection: "column", flex: "1 1 auto", minHeight: 0 }}>
      {children}
    </Box>
  );
}

export interface ConfirmDialogProps {
  open: boolean;
  onClose: () => void;
  onConfirm: () => void;
  title: ReactNode;
  message: ReactNode;
  confirmText: ReactNode;
  cancelText: ReactNode;
  confirmColor?: ButtonProps["color"];
  confirmDisabled?: boolean;
  loading?: boolean;
  severity?: AlertColor;
  width?: DialogProps["maxWidth"];
}

export function ConfirmDialog({
  open,
  onClose,
  onConfirm,
  title,
  message,
  confirmText,
  cancelText,
  confirmColor = "primary",
  confirmDisabled = false,
  loading = false,
  severity,
  width = "xs",
}: ConfirmDialogProps) {
  const messageId = useId();
  return (
    <AppDialog open={open} onClose={onClose} title={title} width={width} pending={loading} describedBy={messageId}>
      <DialogContent sx={{ pt: 0 }}>
        {severity === undefined ? (
          <Box id={messageId}>{message}</Box>
        ) : (
          <Alert severity={severity}>
            <Box id={messageId}>{message}</Box>
          </Alert>
        )}
      </DialogContent>
      <DialogActionsRow onCancel={onClose} cancelLabel={cancelText} pending={loading} autoFocusCancel>
        <Button variant="contained" color={confirmColor} onClick={onConfirm} disabled={confirmDisabled} loading={loading}>
          {confirmText}
        </Button>
      </DialogActionsRow>
    </AppDialog>
  );
}
