// Small pieces shared by the sign-in screens.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Divider from "@mui/material/Divider";
import MuiLink from "@mui/material/Link";
import TextField from "@mui/material/TextField";
import Typography from "@mui/material/Typography";
import { Link as RouterLink } from "@tanstack/react-router";
import { forwardRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

export function AppLink({ to, search, children }: { to: string; search?: Record<string, string>; children: ReactNode }) {
  return (
    <MuiLink component={RouterLink} to={to} search={search as never}>
      {children}
    </MuiLink>
  );
}

export function OrDivider() {
  const { t } = useTranslation("common");
  return <Divider sx={{ my: 3 }}>{t("auth.or")}</Divider>;
}

export interface EmailFieldProps {
  value: string;
  onChange(value: string): void;
  error?: string;
  autoFocus?: boolean;
}

export const EmailField = forwardRef<HTMLInputElement, EmailFieldProps>(function EmailField({ value, onChange, error, autoFocus }, ref) {
  const { t } = useTranslation("common");
  return (
    <TextField
      inputRef={ref}
      label={t("auth.emailLabel")}
      type="email"
      required
      fullWidth
      autoFocus={autoFocus}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      error={error !== undefined}
      helperText={error}
      slotProps={{
        htmlInput: { inputMode: "email", autoCapitalize: "none", autoCorrect: "off", spellCheck: false, autoComplete: "email" },
      }}
    />
  );
});

/** Shown when a sign-in link reached us without its parts. */
export function IncompleteLinkPanel() {
  const { t } = useTranslation("common");
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <Typography variant="h5" component="h1">
        {t("auth.incompleteLink.title")}
      </Typography>
      <Typography color="text.secondary">{t("auth.incompleteLink.body")}</Typography>
      <Button variant="contained" component={RouterLink} to="/login">
        {t("auth.requestNewLink")}
      </Button>
    </Box>
  );
}
