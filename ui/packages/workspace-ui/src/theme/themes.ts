import { createTheme, type Shadows, type Theme } from "@mui/material/styles";

import { blue, darkDisabledText, darkHairline, gold, red, sage, stone, white } from "./colors";
import { controlRules, withOpacity, type PaletteColorName } from "./control-rules";
import { designTokens, elevationShadow, motion, radius, stacking, type DesignTokens, type Mode } from "./tokens";

declare module "@mui/material/styles" {
  interface Theme {
    tokens: DesignTokens;
  }
  interface ThemeOptions {
    tokens?: DesignTokens;
  }
}

export const fontStacks = {
  display: '"Georgia", "Gelasio", "Times New Roman", serif',
  heading: '"Josefin Sans Variable", "Josefin Sans", "Helvetica Neue", "Arial", sans-serif',
  body: '"Nunito Sans", "Inter", -apple-system, BlinkMacSystemFont, "Segoe UI", "Roboto", "Helvetica Neue", "Arial", sans-serif',
  signature: '"Caveat", cursive',
} as const;

// The toolkit's 25 shadow slots over the six elevation levels.
const SLOT_LEVELS = [0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5];
const shadows = SLOT_LEVELS.map((level, slot) => (slot === 0 ? "none" : elevationShadow(level))) as Shadows;

function typography() {
  const { display, heading, body } = fontStacks;
  return {
    fontFamily: body,
    h1: { fontFamily: display, fontSize: "2.75rem", fontWeight: 400, lineHeight: 1.1818, letterSpacing: "-0.25px" },
    h2: { fontFamily: display, fontSize: "2.25rem", fontWeight: 400, lineHeight: 1.2222, letterSpacing: 0 },
    h3: { fontFamily: display, fontSize: "1.75rem", fontWeight: 400, lineHeight: 1.2857, letterSpacing: 0 },
    h4: { fontFamily: heading, fontSize: "1.375rem", fontWeight: 600, lineHeight: 1.3636, letterSpacing: "0.25px" },
    h5: { fontFamily: heading, fontSize: "1.1875rem", fontWeight: 600, lineHeight: 1.3684, letterSpacing: "0.25px" },
    h6: { fontFamily: heading, fontSize: "1.0625rem", fontWeight: 600, lineHeight: 1.4118, letterSpacing: "0.25px" },
    subtitle1: { fontFamily: heading, fontSize: "1rem", fontWeight: 500, lineHeight: 1.5, letterSpacing: "0.25px" },
    subtitle2: { fontFamily: heading, fontSize: "0.875rem", fontWeight: 500, lineHeight: 1.5, letterSpacing: "0.25px" },
    button: { fontFamily: heading, fontSize: "0.9375rem", fontWeight: 600, lineHeight: 1.6, letterSpacing: "0.5px", textTransform: "none" as const },
    overline: { fontFamily: heading, fontSize: "0.75rem", fontWeight: 600, lineHeight: 2, letterSpacing: "3px", textTransform: "uppercase" as const },
    body1: { fontFamily: body, fontSize: "1rem", fontWeight: 400, lineHeight: 1.6 },
    body2: { fontFamily: body, fontSize: "0.875rem", fontWeight: 400, lineHeight: 1.6 },
    caption: { fontFamily: body, fontSize: "0.75rem", fontWeight: 400, lineHeight: 1.5 },
  };
}

function palette(mode: Mode) {
  const c = (main: string, light: string, dark: string, contrastText: string) => ({ main, light, dark, contrastText });
  if (mode === "light") {
    return {
      mode,
      primary: c(sage[600], sage[400], sage[700], white),
      secondary: c(gold[400], gold[200], gold[600], stone[900]),
      error: c(red[600], red[400], red[800], white),
      warning: c(gold[500], gold[300], gold[600], stone[900]),
      info: c(blue[400], blue[200], blue[500], stone[900]),
      success: c(sage[700], sage[300], sage[800], white),
      background: { default: stone[50], paper: white },
      text: { primary: stone[900], secondary: stone[600], disabled: stone[400] },
      divider: stone[200],
    };
  }
  return {
    mode,
    primary: c(sage[300], sage[200], sage[200], stone[900]),
    secondary: c(gold[300], gold[200], gold[500], stone[900]),
    error: c(red[300], red[200], red[200], stone[900]),
    warning: c(gold[400], gold[300], gold[600], stone[900]),
    info: c(blue[300], blue[200], blue[500], stone[900]),
    success: c(sage[300], sage[200], sage[200], stone[900]),
    background: { default: stone[900], paper: stone[800] },
    text: { primary: stone[50], secondary: stone[200], disabled: darkDisabledText },
    divider: darkHairline,
    action: { disabled: darkDisabledText, disabledBackground: "rgba(245, 241, 228, 0.14)" },
  };
}

function buildTheme(mode: Mode): Theme {
  const { fast, base, slow } = motion.duration;
  return createTheme({
    palette: palette(mode),
    typography: typography(),
    shape: { borderRadius: radius.md },
    spacing: 8,
    breakpoints: { values: { xs: 0, sm: 600, md: 900, lg: 1200, xl: 1536 } },
    shadows,
    transitions: {
      duration: { shortest: fast, shorter: fast, short: base, standard: base, complex: slow, enteringScreen: base, leavingScreen: fast },
      easing: {
        easeInOut: motion.easing.standard,
        easeOut: motion.easing.decelerate,
        easeIn: motion.easing.accelerate,
        sharp: motion.easing.emphasized,
      },
    },
    zIndex: { ...stacking },
    tokens: designTokens(mode),
    components: controlRules(),
  });
}

export { emphasisColor, type PaletteColorName } from "./control-rules";

export const lightTheme = buildTheme("light");
export const darkTheme = buildTheme("dark");

export const tintBorder = (theme: Theme, color: PaletteColorName) => withOpacity(theme.palette[color].main, 0.4);
export const tintBackground = (theme: Theme, color: PaletteColorName) => withOpacity(theme.palette[color].main, 0.08);
export const TILE_RADIUS = "12px";
export const legalHeadingStyle = { fontFamily: fontStacks.display, fontWeight: 700, letterSpacing: 0, textTransform: "none" } as const;
// Lengths as pixel strings: in an `sx` prop the number 1 means 100 %, and a
// box as wide as its containing block, placed where it stands, overflows the
// page sideways.
export const visuallyHidden = {
  position: "absolute",
  width: "1px",
  height: "1px",
  margin: "-1px",
  padding: 0,
  overflow: "hidden",
  clip: "rect(0 0 0 0)",
  whiteSpace: "nowrap",
  border: 0,
} as const;

/**
 * The custom properties that tint an illustration after the theme (each has
 * a built-in fallback in the illustration itself).
 */
export function tesselVariables(theme: Theme): Record<"--tessel-primary" | "--tessel-gold" | "--tessel-sage" | "--tessel-blue", string> {
  return {
    "--tessel-primary": theme.palette.text.primary,
    "--tessel-gold": theme.palette.warning.main,
    "--tessel-sage": theme.palette.success.main,
    "--tessel-blue": theme.palette.mode === "dark" ? theme.palette.info.main : theme.palette.info.dark,
  };
}
