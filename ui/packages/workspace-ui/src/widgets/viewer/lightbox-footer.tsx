// The band under the photo: what it is, where it sits, and what can be done.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Divider from "@mui/material/Divider";
import Typography from "@mui/material/Typography";
import type { ReactNode } from "react";

import type { LightboxAction, LightboxFooter as FooterContent } from "./lightbox-types";

export interface LightboxFooterProps {
  footer?: FooterContent;
  counter?: ReactNode;
  actions: readonly LightboxAction[];
}

const present = (node: ReactNode) => node !== undefined && node !== null && node !== "" && node !== false;

export function hasFooterContent({ footer, counter, actions }: LightboxFooterProps): boolean {
  return actions.length > 0 || present(counter) || (footer !== undefined && [footer.primary, footer.secondary, footer.context, footer.detail].some(present));
}

export function LightboxFooter({ footer, counter, actions }: LightboxFooterProps) {
  const context = footer?.context;
  return (
    <Box data-testid="lightbox-footer" sx={{ bgcolor: "rgba(0,0,0,0.5)", color: "#ffffff", px: 3, py: 1.5 }}>
      <Box sx={{ display: "flex", alignItems: "center", gap: 2, minWidth: 0 }}>
        {(present(footer?.primary) || present(footer?.secondary)) && (
          <Box sx={{ minWidth: 0, flex: "0 1 auto" }}>
            {present(footer?.primary) && (
              <Typography variant="body2" noWrap>
                {footer?.primary}
              </Typography>
            )}
            {present(footer?.secondary) && (
              <Typography variant="caption" noWrap component="div" sx={{ color: "rgba(255,255,255,0.7)" }}>
                {footer?.secondary}
              </Typography>
            )}
          </Box>
        )}
        {present(context) && <Box sx={{ color: "rgba(255,255,255,0.85)", ml: "auto", minWidth: 0 }}>{context}</Box>}
        {present(counter) && (
          <Typography variant="caption" sx={{ color: "rgba(255,255,255,0.7)", ml: present(context) ? 0 : "auto", whiteSpace: "nowrap" }}>
            {counter}
          </Typography>
        )}
        {actions.length > 0 && (present(context) || present(counter)) && (
          <Divider orientation="vertical" flexItem sx={{ borderColor: "rgba(255,255,255,0.25)" }} />
        )}
        {actions.length > 0 && (
          <Box sx={{ display: "flex", gap: 1, ml: present(context) || present(counter) ? 0 : "auto" }}>
            {actions.map((action) => (
              <Button
                key={action.id}
                size="small"
                variant={action.variant ?? "contained"}
                color={action.color ?? "primary"}
                startIcon={action.icon}
                disabled={action.disabled}
                onClick={action.onClick}
                aria-keyshortcuts={action.shortcut}
                sx={{ whiteSpace: "nowrap", "&:focus-visible": { outline: "2px solid currentColor", outlineOffset: 2 } }}
              >
                {action.label}
              </Button>
            ))}
          </Box>
        )}
      </Box>
      {present(footer?.detail) && (
        <Typography variant="caption" component="div" sx={{ color: "rgba(255,255,255,0.85)", mt: 0.5, wordBreak: "break-all" }}>
          {footer?.detail}
        </Typography>
      )}
    </Box>
  );
}
