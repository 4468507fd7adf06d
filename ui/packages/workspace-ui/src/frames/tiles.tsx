// A horizontally scrolling region with scroll shadows, and a stat tile.
import Box from "@mui/material/Box";
import Card from "@mui/material/Card";
import Typography from "@mui/material/Typography";
import type { ReactNode } from "react";

export interface ScrollRegionProps {
  label: string;
  variant?: "outlined" | "plain";
  "data-testid"?: string;
  children?: ReactNode;
}

export function ScrollRegion({ label, variant = "plain", children, ...rest }: ScrollRegionProps) {
  const outlined = variant === "outlined";
  return (
    <Box
      role="region"
      aria-label={label}
      tabIndex={0}
      data-testid={rest["data-testid"]}
      sx={(theme) => {
        const surface = outlined ? theme.palette.background.paper : "#FFFFFF";
        return {
          overflowX: "auto",
          border: outlined ? `1px solid ${theme.palette.divider}` : undefined,
          borderRadius: outlined ? 1 : undefined,
          // Covers at both ends that scroll with the content hide the
          // shadows, which stay with the viewport, until there is more to see.
          background: [
            `linear-gradient(to right, ${surface}, ${surface}) left center / 40px 100% no-repeat local`,
            `linear-gradient(to left, ${surface}, ${surface}) right center / 40px 100% no-repeat local`,
            "radial-gradient(farthest-side at 0 50%, rgba(0,0,0,0.2), rgba(0,0,0,0)) left center / 14px 100% no-repeat scroll",
            "radial-gradient(farthest-side at 100% 50%, rgba(0,0,0,0.2), rgba(0,0,0,0)) right center / 14px 100% no-repeat scroll",
            surface,
          ].join(", "),
          "&:focus-visible": { outline: `2px solid ${theme.palette.primary.main}`, outlineOffset: 2 },
        };
      }}
    >
      {children}
    </Box>
  );
}

export function StatTile({ label, value, size = "medium" }: { label: ReactNode; value: ReactNode; size?: "medium" | "small" }) {
  const medium = size === "medium";
  return (
    <Card sx={{ height: "100%", p: 2 }}>
      <Typography variant={medium ? "overline" : "caption"} component="div" color="text.secondary" sx={{ lineHeight: 1.2 }}>
        {label}
      </Typography>
      <Typography variant={medium ? "h4" : "h6"} component="p" color="text.primary" sx={{ fontWeight: 600 }}>
        {value}
      </Typography>
    </Card>
  );
}
