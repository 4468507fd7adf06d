// A page's header row: title, actions at the right, optional subtitle.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import type { ElementType, ReactNode } from "react";

export interface PageHeaderProps {
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
  component?: ElementType;
  disableGutter?: boolean;
}

export function PageHeader({ title, subtitle, actions, component = "h1", disableGutter = false }: PageHeaderProps) {
  return (
    <Box component="header" sx={{ mb: disableGutter ? 0 : 1 }}>
      <Box sx={{ display: "flex", alignItems: "center", gap: 2 }}>
        <Typography variant="h4" component={component} sx={{ fontWeight: 600, flex: 1, minWidth: 0 }}>
          {title}
        </Typography>
        {actions !== undefined && <Box sx={{ display: "flex", gap: 1.5, flexWrap: "wrap" }}>{actions}</Box>}
      </Box>
      {subtitle !== undefined && (
        <Typography variant="body2" color="text.secondary" sx={{ mt: 0.5 }}>
          {subtitle}
        </Typography>
      )}
    </Box>
  );
}
