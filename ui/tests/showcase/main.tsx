// The base components on one page, for the browser tests: light or dark
// after "?mode=", the drawer's narrow mode switched off by "?mobileNav=off",
// the full-screen loading view alone with "?screen=loading", the shared
// domain widgets alone with "?screen=widgets", the update banner with
// "?screen=update".
import { darkTheme, FullScreenLoading, lightTheme, RoughEdgeFilterDefs, ToastProvider } from "@lumenfold/workspace-ui";
import CssBaseline from "@mui/material/CssBaseline";
import { ThemeProvider } from "@mui/material/styles";
import Typography from "@mui/material/Typography";
import { lazy, StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";

import { DialogsSection } from "./sections/dialogs";
import { FieldsSection } from "./sections/fields";
import { FramesSection } from "./sections/frames";
import { NavigationSection } from "./sections/navigation";
import { StatusSection } from "./sections/status";
import { WidgetsScreen } from "./sections/widgets";

// Loaded only for its own screen: it starts the application's translations.
const UpdateScreen = lazy(() => import("./sections/update").then((m) => ({ default: m.UpdateScreen })));

const params = new URLSearchParams(location.search);
const mode = params.get("mode") === "dark" ? "dark" : "light";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ThemeProvider theme={mode === "dark" ? darkTheme : lightTheme}>
      <CssBaseline />
      <RoughEdgeFilterDefs />
      {params.get("screen") === "update" ? (
        <Suspense fallback={null}>
          <UpdateScreen service={params.get("service") ?? ""} publishing={params.get("publish") === "running"} />
        </Suspense>
      ) : params.get("screen") === "loading" ? (
        <FullScreenLoading variant="brand" label="Loading..." message="Opening your workspace" />
      ) : params.get("screen") === "widgets" ? (
        <WidgetsScreen />
      ) : (
      <ToastProvider closeLabel="Close">
        <NavigationSection withMobileNav={params.get("mobileNav") !== "off"} />
        <main style={{ padding: 24 }}>
          <Typography variant="h1">Showcase</Typography>
          <DialogsSection />
          <FieldsSection />
          <FramesSection />
          <StatusSection />
        </main>
      </ToastProvider>
      )}
    </ThemeProvider>
  </StrictMode>,
);
