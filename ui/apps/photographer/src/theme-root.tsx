// The type faces the themes name ship with the page: without their sheet,
// every family (the typed signature's among them) falls back to the system's.
import "@lumenfold/theme";
import { darkTheme, lightTheme, RoughEdgeFilterDefs, ToastProvider, useThemeMode } from "@lumenfold/workspace-ui";
import CssBaseline from "@mui/material/CssBaseline";
import { ThemeProvider } from "@mui/material/styles";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

/**
 * The light or dark theme after the appearance setting (re-themed at once
 * when it or the system's colour scheme changes), its baseline styles, the
 * icons' edge filter and the page's one notification.
 */
export function ThemeRoot({ children }: { children: ReactNode }) {
  const { resolvedMode } = useThemeMode();
  const { t } = useTranslation("common");
  return (
    <ThemeProvider theme={resolvedMode === "dark" ? darkTheme : lightTheme}>
      <CssBaseline />
      <RoughEdgeFilterDefs />
      <ToastProvider closeLabel={t("common.close")}>{children}</ToastProvider>
    </ThemeProvider>
  );
}
