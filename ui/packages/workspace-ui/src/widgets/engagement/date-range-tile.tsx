// A calendar-style tile for one picture or make-up day.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";

import { emphasisColor, tintBackground, tintBorder, TILE_RADIUS } from "../../theme/themes";
import { tileRangeText, type DateRangeLike } from "./date-range-text";

export type ShootDayKind = "pictureDay" | "makeup";

export interface DateRangeTileProps {
  range: DateRangeLike;
  kind: ShootDayKind;
  kindLabel: string;
  locale: string;
  size?: "default" | "compact";
}

export function DateRangeTile({ range, kind, kindLabel, locale, size = "default" }: DateRangeTileProps) {
  const compact = size === "compact";
  const tone = kind === "makeup" ? "warning" : "primary";
  const text = tileRangeText(range, locale);
  return (
    <Box
      role="img"
      aria-label={`${kindLabel}, ${text?.spoken ?? `${range.start} – ${range.end}`}`}
      data-kind={kind}
      sx={(theme) => ({
        border: `1px solid ${tintBorder(theme, tone)}`,
        bgcolor: tintBackground(theme, tone),
        borderRadius: TILE_RADIUS,
        p: compact ? 1 : 1.5,
        width: compact ? 96 : "100%",
        flexShrink: compact ? 0 : undefined,
        display: "flex",
        flexDirection: "column",
        alignItems: "flex-start",
        boxSizing: "border-box",
      })}
    >
      <Box
        aria-hidden="true"
        sx={(theme) => ({
          textTransform: "uppercase",
          letterSpacing: "0.1em",
          fontWeight: 700,
          fontSize: compact ? "0.55rem" : "0.65rem",
          color: emphasisColor(theme, tone),
        })}
      >
        {kindLabel}
      </Box>
      <Box aria-hidden="true" sx={{ fontSize: compact ? "0.6rem" : "0.7rem", textTransform: "uppercase", color: "text.secondary" }}>
        {text?.month ?? ""}
      </Box>
      <Box aria-hidden="true" sx={{ fontSize: compact ? "1.5rem" : "2rem", fontWeight: 700, fontVariantNumeric: "tabular-nums", lineHeight: 1.1 }}>
        {text?.day ?? ""}
      </Box>
      {!compact && (
        <Typography aria-hidden="true" variant="body2" color="text.secondary">
          {text?.timeRange ?? ""}
        </Typography>
      )}
    </Box>
  );
}
