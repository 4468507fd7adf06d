// The frame of a screen: a centred column with breadcrumbs, title, toolbar
// and actions above the content.
import Box from "@mui/material/Box";
import type { ReactNode } from "react";

import { PageHeader } from "./page-header";

export interface PageLayoutProps {
  title?: ReactNode;
  breadcrumbs?: ReactNode;
  toolbar?: ReactNode;
  actions?: ReactNode;
  width?: "normal" | "extended";
  children?: ReactNode;
}

const MAX_WIDTH = { normal: 960, extended: 1440 } as const;

export function PageLayout({ title, breadcrumbs, toolbar, actions, width = "normal", children }: PageLayoutProps) {
  const hasTitle = title !== undefined;
  const hasToolbar = toolbar !== undefined;
  const hasActions = actions !== undefined;
  const actionsBox = hasActions && <Box sx={{ display: "flex", flexWrap: "wrap", gap: 1.5, justifyContent: "flex-end", ml: "auto" }}>{actions}</Box>;
  let head: ReactNode;
  if (!hasTitle && !hasToolbar && breadcrumbs !== undefined && hasActions) {
    head = (
      <Box data-testid="page-layout-breadcrumb-row" sx={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 2, mb: 2 }}>
        <Box sx={{ minWidth: 0 }}>{breadcrumbs}</Box>
        {actionsBox}
      </Box>
    );
  } else {
    head = (
      <>
        {breadcrumbs !== undefined && <Box sx={{ mb: 2 }}>{breadcrumbs}</Box>}
        {hasTitle && (
          <Box sx={{ mb: hasToolbar || hasActions ? 2 : 3 }}>
            <PageHeader title={title} disableGutter />
          </Box>
        )}
        {(hasToolbar || hasActions) && (
          <Box sx={{ display: "flex", flexDirection: { xs: "column", sm: "row" }, gap: 2, mb: 3 }}>
            {hasToolbar && <Box sx={{ minWidth: 0 }}>{toolbar}</Box>}
            {actionsBox}
          </Box>
        )}
      </>
    );
  }
  return (
    <Box data-testid="page-layout" sx={{ width: "100%", maxWidth: MAX_WIDTH[width], mx: "auto" }}>
      {head}
      {children}
    </Box>
  );
}
