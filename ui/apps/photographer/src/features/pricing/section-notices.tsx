// The small notices the pricing sections share.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import CircularProgress from "@mui/material/CircularProgress";
import Typography from "@mui/material/Typography";
import type { Theme } from "@mui/material/styles";
import { emphasisColor, visuallyHidden } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

export function SectionError({ text }: { text: string }) {
  return <Alert severity="error">{text}</Alert>;
}

/** A 16 px spinner named for screen readers while a save runs. */
export function SavingSpinner() {
  const { t } = useTranslation("common");
  return <CircularProgress size={16} aria-label={t("pricing.saving")} />;
}

/** An editor's error under its field, announced when it appears. */
export function FieldError({ text, align = "left" }: { text: string | null; align?: "left" | "right" }) {
  if (text === null) return null;
  return (
    <Typography role="alert" variant="caption" color="error" component="p" sx={{ mt: 0.5, textAlign: align }}>
      {text}
    </Typography>
  );
}

/** Words only screen readers hear, such as "Loss" before a negative amount. */
export function ScreenReaderOnly({ text }: { text: string }) {
  return (
    <Box component="span" sx={visuallyHidden}>
      {`${text} `}
    </Box>
  );
}

/** Text in the warning colour when `warn` holds (readable on paper in both themes), else secondary. */
export const noticeColor = (warn: boolean) => (theme: Theme) => (warn ? emphasisColor(theme, "warning") : theme.palette.text.secondary);
