// The places the frame keeps for publishing: the provider around the frame,
// so a publish goes on while the photographer moves between screens, and the
// corner where the global publish status shows.
import Box from "@mui/material/Box";
import { createContext, useContext, type ReactNode } from "react";

/** What the frame needs of the publish state: whether a gallery publish runs. */
export interface PublishActivity {
  isPublishing: boolean;
}

/**
 * Provided by the publish provider placed in the slot below; without one no
 * publish can run, so nothing holds an update back.
 */
export const PublishActivityContext = createContext<PublishActivity>({ isPublishing: false });

export function usePublishActivity(): PublishActivity {
  return useContext(PublishActivityContext);
}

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
