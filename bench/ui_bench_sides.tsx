// The root of a virtual-window benchmark page: English texts of one
// namespace, the light theme, and the one side the address's fragment names
// ("#virtual" or "#full"), so the other side's rows take no part in the
// measured layout.
import { lightTheme } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import { ThemeProvider } from "@mui/material/styles";
import i18next from "i18next";
import type { ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider, initReactI18next } from "react-i18next";

export interface SideProps {
  label: "Virtual" | "Full";
  full: boolean;
}

export function mountSides(Side: ComponentType<SideProps>, namespace: string, texts: object): void {
  void i18next.use(initReactI18next).init({
    lng: "en",
    ns: [namespace],
    defaultNS: namespace,
    resources: { en: { [namespace]: texts } },
    interpolation: { escapeValue: false },
  });
  createRoot(document.getElementById("root")!).render(
    <I18nextProvider i18n={i18next}>
      <ThemeProvider theme={lightTheme}>
        <Box sx={{ display: "flex", gap: 3, p: 3 }}>
          {location.hash === "#full" ? <Side label="Full" full={true} /> : <Side label="Virtual" full={false} />}
        </Box>
      </ThemeProvider>
    </I18nextProvider>,
  );
}
