// The trail of pages above a screen's content.
import Breadcrumbs from "@mui/material/Breadcrumbs";
import Skeleton from "@mui/material/Skeleton";
import Typography from "@mui/material/Typography";
import type { ReactNode } from "react";

export function PageBreadcrumbs({ "aria-label": ariaLabel, children }: { "aria-label": string; children: ReactNode }) {
  return <Breadcrumbs aria-label={ariaLabel}>{children}</Breadcrumbs>;
}

/** Props for a link in the trail: the inherited colour, never underlined. */
export const breadcrumbLinkProps = {
  color: "inherit",
  underline: "none",
  sx: { color: "inherit", textDecoration: "none", "&:hover, &:active, &.active": { color: "inherit", textDecoration: "none" } },
} as const;

export function BreadcrumbCurrent({ label }: { label: ReactNode }) {
  return (
    <Typography variant="h6" component="h1" color="text.primary" sx={{ fontWeight: 600 }}>
      {label}
    </Typography>
  );
}

export function BreadcrumbSkeleton({ width = 140 }: { width?: number }) {
  return <Skeleton variant="text" width={width} sx={{ fontSize: "1.25rem" }} data-testid="breadcrumb-loading" />;
}
