// What a screen shows while its data loads, when it fails, and when a render
// fails outright.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import CircularProgress from "@mui/material/CircularProgress";
import Typography from "@mui/material/Typography";
import { Component, type ErrorInfo, type ReactNode } from "react";

import { PageHeader } from "../frames/page-header";
import { CameraLogo } from "./camera-logo";
import { LoadingDots } from "./loading-dots";

export interface QueryStateProps<T> {
  isLoading: boolean;
  isError: boolean;
  data: T | undefined | null;
  loadingLabel: string;
  errorContent: ReactNode;
  errorReference?: ReactNode;
  errorTitle?: ReactNode;
  children: (data: T) => ReactNode;
}

export function QueryState<T>({ isLoading, isError, data, loadingLabel, errorContent, errorReference, errorTitle, children }: QueryStateProps<T>) {
  if (isLoading) {
    return (
      <Box sx={{ display: "flex", justifyContent: "center", py: 6 }}>
        <CircularProgress aria-label={loadingLabel} />
      </Box>
    );
  }
  if (isError || data === undefined || data === null) {
    return (
      <Box sx={{ p: 3 }}>
        {errorTitle !== undefined && <PageHeader title={errorTitle} />}
        <Alert severity="error">
          {errorContent}
          {errorReference !== undefined && errorReference !== null && errorReference !== "" && (
            <Typography variant="body2" sx={{ mt: 1 }}>
              {errorReference}
            </Typography>
          )}
        </Alert>
      </Box>
    );
  }
  return <>{children(data)}</>;
}

export interface ErrorBoundaryProps {
  title: ReactNode;
  body: ReactNode;
  referenceLabel?: ReactNode;
  ctaLabel: ReactNode;
  onReload: () => void;
  onError?: (error: unknown, componentStack: string) => void;
  children?: ReactNode;
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    this.props.onError?.(error, info.componentStack ?? "");
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    const { title, body, referenceLabel, ctaLabel, onReload } = this.props;
    return (
      <Box
        role="alert"
        sx={{ p: 6, minHeight: "60vh", display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 2, textAlign: "center" }}
      >
        <Typography variant="h4" component="h1">
          {title}
        </Typography>
        <Typography color="text.secondary">{body}</Typography>
        {referenceLabel !== undefined && (
          <Typography variant="caption" sx={{ fontFamily: "monospace" }}>
            {referenceLabel}
          </Typography>
        )}
        <Button variant="contained" onClick={onReload}>
          {ctaLabel}
        </Button>
      </Box>
    );
  }
}

export function MessagePage({ title, body, ctaLabel, onGoHome }: { title: ReactNode; body: ReactNode; ctaLabel: ReactNode; onGoHome: () => void }) {
  return (
    <Box sx={{ p: 6, display: "flex", flexDirection: "column", alignItems: "center", textAlign: "center" }}>
      <Typography variant="h4" component="h1" sx={{ mb: 2 }}>
        {title}
      </Typography>
      <Typography color="text.secondary" sx={{ mb: 3 }}>
        {body}
      </Typography>
      <Button variant="contained" onClick={onGoHome}>
        {ctaLabel}
      </Button>
    </Box>
  );
}

export interface FullScreenLoadingProps {
  label: string;
  message?: ReactNode;
  variant?: "spinner" | "brand";
}

export function FullScreenLoading({ label, message, variant = "spinner" }: FullScreenLoadingProps) {
  const brand = variant === "brand";
  return (
    <Box
      sx={{
        minHeight: "100vh",
        bgcolor: "background.default",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        justifyContent: "center",
        gap: brand ? 4 : 2,
        px: 2,
      }}
    >
      {brand ? (
        <>
          <CameraLogo variant="spin" size={128} framed={false} title={label} />
          <LoadingDots dotSize={9} />
        </>
      ) : (
        <CircularProgress aria-label={label} />
      )}
      {message !== undefined && <Typography variant="body1">{message}</Typography>}
    </Box>
  );
}
