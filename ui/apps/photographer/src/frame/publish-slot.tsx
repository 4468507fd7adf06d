// The places the frame keeps for publishing: the provider around the frame,
// so a publish goes on while the photographer moves between screens, and the
// corner where the global publish status shows.
import Box from "@mui/material/Box";
import type { ReactNode } from "react";

/** Holds the publish state for the frame's lifetime; publishing fills it. */
export function PublishProviderSlot({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

/** Bottom right, above dialogs; the global publish indicator renders here. */
export function GlobalPublishStatusPlace({ children }: { children?: ReactNode }) {
  return (
    <Box
      data-testid="global-publish-status"
      sx={(theme) => ({
        position: "fixed",
        bottom: 16,
        right: 24,
        minWidth: 220,
        maxWidth: 280,
        zIndex: theme.zIndex.modal + 1,
        pointerEvents: children === undefined ? "none" : "auto",
      })}
    >
      {children}
    </Box>
  );
}
