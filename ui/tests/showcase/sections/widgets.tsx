import { ToastProvider } from "@lumenfold/workspace-ui";
import Typography from "@mui/material/Typography";

import { AddressWidgetSection } from "./widget-address";
import { EngagementWidgetSection } from "./widget-engagement";
import { RosterWidgetSection } from "./widget-roster";
import { SignatureWidgetSection } from "./widget-signature";
import { ViewerWidgetSection } from "./widget-viewer";

/** The shared domain widgets on a page of their own. */
export function WidgetsScreen() {
  return (
    <ToastProvider closeLabel="Close">
      <main style={{ padding: 24, display: "flex", flexDirection: "column", gap: 32 }}>
        <Typography variant="h1">Widgets</Typography>
        <AddressWidgetSection />
        <SignatureWidgetSection />
        <RosterWidgetSection />
        <EngagementWidgetSection />
        <ViewerWidgetSection />
      </main>
    </ToastProvider>
  );
}
