// How the toolkit's standard controls look in both themes. Screens style
// nothing beyond layout; every colour here comes from the palette or tokens.
import type { Components, Theme } from "@mui/material/styles";

import { radius } from "./tokens";

export type PaletteColorName = "primary" | "secondary" | "error" | "warning" | "info" | "success";
const PALETTE_COLORS: readonly string[] = ["primary", "secondary", "error", "warning", "info", "success"];

export const isPaletteColor = (color: unknown): color is PaletteColorName => typeof color === "string" && PALETTE_COLORS.includes(color);

/**
 * The shade a palette colour takes for text, icons and outlines, so that it
 * reads on the theme's surfaces.
 */
export function emphasisColor(theme: Theme, color: PaletteColorName): string {
  const shade = theme.palette[color];
  if (theme.palette.mode === "dark") return color === "primary" || color === "success" ? shade.light : shade.main;
  if (color === "secondary" || color === "warning") return theme.tokens.color.status.warning.fg;
  if (color === "info") return theme.tokens.color.status.info.fg;
  return shade.main;
}

/** `rgba()` of a "#RRGGBB" colour at the given opacity. */
export function withOpacity(hex: string, opacity: number): string {
  const n = Number.parseInt(hex.slice(1), 16);
  return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${opacity})`;
}

const alertColor = (ownerState: { color?: unknown; severity?: unknown }): PaletteColorName => {
  if (isPaletteColor(ownerState.color)) return ownerState.color;
  if (isPaletteColor(ownerState.severity)) return ownerState.severity;
  return "success";
};

export function controlRules(): Components<Theme> {
  return {
    MuiButton: {
      defaultProps: { disableElevation: true },
      styleOverrides: {
        root: ({ theme, ownerState }) => ({
          borderRadius: radius.md,
          fontWeight: 600,
          textTransform: "none",
          ...((ownerState.variant === "text" || ownerState.variant === "outlined") && isPaletteColor(ownerState.color)
            ? { color: emphasisColor(theme, ownerState.color), borderColor: ownerState.variant === "outlined" ? emphasisColor(theme, ownerState.color) : undefined }
            : {}),
        }),
      },
    },
    MuiToggleButton: { styleOverrides: { root: ({ theme }) => ({ color: theme.palette.text.secondary }) } },
    MuiTextField: { defaultProps: { variant: "outlined", size: "small" } },
    MuiFormLabel: {
      styleOverrides: { root: ({ theme }) => ({ "&.Mui-disabled": { color: theme.palette.text.secondary } }) },
    },
    MuiOutlinedInput: {
      styleOverrides: {
        root: ({ theme }) => {
          const { border } = theme.tokens.color;
          return {
            backgroundColor: theme.palette.background.paper,
            "& .MuiOutlinedInput-notchedOutline": { borderWidth: 1, borderColor: border.strong },
            "&.Mui-focused .MuiOutlinedInput-notchedOutline": { borderWidth: 2, borderColor: theme.palette.primary.main },
            "&.Mui-error .MuiOutlinedInput-notchedOutline": { borderColor: theme.palette.error.main },
            "&.Lumenfold-empty:not(.Mui-focused):not(.Mui-error) .MuiOutlinedInput-notchedOutline": { borderStyle: "dashed" },
            "&.Mui-disabled .MuiOutlinedInput-notchedOutline": { borderColor: border.subtle },
            "&.Mui-disabled .MuiOutlinedInput-input": { WebkitTextFillColor: theme.palette.text.secondary },
            "&.MuiInputBase-multiline": { padding: 0 },
          };
        },
        input: { padding: "10px 12px" },
      },
    },
    MuiSelect: {
      defaultProps: { size: "small" },
      styleOverrides: { root: ({ theme }) => ({ backgroundColor: theme.palette.background.paper }) },
    },
    MuiFormHelperText: {
      styleOverrides: {
        root: ({ theme }) => ({
          marginTop: 4,
          marginLeft: 0,
          "&.Mui-disabled:not(.Mui-error)": { color: theme.palette.text.secondary },
        }),
      },
    },
    MuiPaper: { styleOverrides: { root: { backgroundImage: "none" }, rounded: { borderRadius: radius.lg } } },
    MuiPopover: {
      styleOverrides: { paper: ({ theme }) => ({ backgroundColor: theme.tokens.color.surface.nested, borderRadius: radius.md }) },
    },
    MuiAutocomplete: {
      styleOverrides: { paper: ({ theme }) => ({ backgroundColor: theme.tokens.color.surface.nested, borderRadius: radius.md }) },
    },
    MuiTab: {
      styleOverrides: {
        root: ({ theme }) => ({
          textTransform: "none",
          fontWeight: 500,
          color: theme.palette.text.secondary,
          "&.Mui-selected": { color: theme.palette.text.primary, fontWeight: 700 },
        }),
      },
    },
    MuiTabs: {
      styleOverrides: { indicator: ({ theme }) => ({ height: 3, borderRadius: radius.md, backgroundColor: theme.palette.primary.main }) },
    },
    MuiTableCell: { styleOverrides: { root: ({ theme }) => ({ borderBottom: `1px solid ${theme.tokens.color.border.subtle}` }) } },
    MuiSwitch: {
      styleOverrides: {
        root: ({ theme }) => ({
          "& .MuiSwitch-switchBase:not(.Mui-checked):not(.Mui-disabled) + .MuiSwitch-track": {
            backgroundColor: theme.tokens.color.border.strong,
            opacity: 1,
          },
          "& .MuiSwitch-thumb": { boxShadow: `0 0 0 1px ${theme.tokens.color.border.strong}` },
        }),
      },
    },
    MuiCard: { defaultProps: { variant: "outlined" }, styleOverrides: { root: { borderRadius: radius.lg } } },
    MuiStepIcon: {
      styleOverrides: {
        root: ({ theme }) => ({
          color: "transparent",
          "& circle": { stroke: theme.palette.text.secondary, strokeWidth: 1.5, r: 11 },
          "& .MuiStepIcon-text": { fill: theme.palette.text.secondary },
          "&.Mui-active": { color: theme.palette.primary.main },
          "&.Mui-active circle": { stroke: "none" },
          "&.Mui-active .MuiStepIcon-text": { fill: theme.palette.primary.contrastText },
          "&.Mui-completed": { color: theme.palette.primary.main },
        }),
      },
    },
    MuiLink: {
      styleOverrides: {
        root: ({ theme }) => {
          const color = theme.palette.mode === "dark" ? theme.palette.primary.light : theme.palette.primary.main;
          return { color, textDecorationColor: withOpacity(color, 0.4) };
        },
      },
    },
    MuiSvgIcon: {
      styleOverrides: {
        root: ({ theme, ownerState }) => (isPaletteColor(ownerState.color) ? { color: emphasisColor(theme, ownerState.color) } : {}),
      },
    },
    MuiAlert: {
      styleOverrides: {
        root: ({ theme, ownerState }) => {
          const color = alertColor(ownerState);
          const main = theme.palette[color].main;
          const emphasis = emphasisColor(theme, color);
          const dark = theme.palette.mode === "dark";
          if (ownerState.variant === "filled") {
            if (!dark) return {};
            return {
              backgroundColor: theme.tokens.color.surface.raised,
              color: theme.palette.text.primary,
              borderLeft: `4px solid ${main}`,
              boxShadow: theme.shadows[6],
              "& .MuiAlert-icon": { color: emphasis },
              "& .MuiAlert-action": { color: theme.palette.text.secondary },
            };
          }
          if (dark && ownerState.variant !== "outlined") {
            return {
              backgroundColor: theme.tokens.color.surface.nested,
              color: theme.palette.text.primary,
              borderLeft: `3px solid ${main}`,
              "& .MuiAlert-icon": { color: emphasis },
            };
          }
          return { "& .MuiAlert-icon": { color: emphasis } };
        },
      },
    },
    MuiChip: {
      styleOverrides: {
        root: ({ theme, ownerState }) => ({
          fontWeight: 500,
          ...(ownerState.variant === "outlined" && isPaletteColor(ownerState.color)
            ? { color: emphasisColor(theme, ownerState.color), borderColor: emphasisColor(theme, ownerState.color) }
            : {}),
        }),
      },
    },
    MuiTooltip: { defaultProps: { arrow: true } },
    MuiDialog: { defaultProps: { fullWidth: true } },
    MuiDialogTitle: { styleOverrides: { root: { padding: 24 } } },
    MuiDialogContent: {
      styleOverrides: {
        root: { padding: "20px 24px", ".MuiDialogTitle-root + &:not(.MuiDialogContent-dividers), .MuiDialogTitle-root + form > &:first-of-type:not(.MuiDialogContent-dividers)": { paddingTop: 0 } },
        dividers: { padding: "16px 24px" },
      },
    },
    MuiDialogActions: { styleOverrides: { root: { padding: "16px 24px 24px" } } },
    MuiCssBaseline: { styleOverrides: { body: { scrollbarWidth: "thin" } } },
  };
}
