import { blue, darkHairline, darkNested, darkSunken, gold, red, sage, stone, white } from "./colors";

export type Mode = "light" | "dark";

function colorTokens(mode: Mode) {
  const light = mode === "light";
  return {
    action: {
      primary: light ? sage[600] : sage[300],
      onPrimary: light ? white : stone[900],
      secondary: light ? gold[400] : gold[300],
      onSecondary: stone[900],
      hover: light ? sage[700] : sage[200],
      disabled: light ? stone[300] : stone[600],
    },
    surface: {
      base: light ? stone[50] : stone[900],
      raised: light ? white : stone[800],
      sunken: light ? stone[100] : darkSunken,
      nested: light ? white : darkNested,
      overlay: light ? "rgba(49,44,35,0.50)" : "rgba(0,0,0,0.60)",
    },
    border: {
      subtle: light ? stone[200] : darkHairline,
      strong: light ? stone[500] : stone[400],
      focus: light ? sage[600] : sage[300],
    },
    text: {
      primary: light ? stone[900] : stone[50],
      secondary: light ? stone[600] : stone[200],
      disabled: light ? stone[400] : stone[600],
      inverse: light ? stone[50] : stone[900],
      link: light ? blue[700] : blue[300],
    },
    status: {
      success: light ? { fg: sage[700], bg: sage[50], border: sage[200] } : { fg: sage[200], bg: sage[800], border: sage[600] },
      warning: light ? { fg: gold[900], bg: gold[50], border: gold[200] } : { fg: gold[200], bg: gold[800], border: gold[600] },
      error: light ? { fg: red[700], bg: red[50], border: red[200] } : { fg: red[200], bg: red[800], border: red[600] },
      info: light ? { fg: blue[700], bg: blue[50], border: blue[200] } : { fg: blue[200], bg: blue[800], border: blue[600] },
    },
    focusRing: light ? sage[600] : sage[300],
  };
}

export const radius = { none: 0, sm: 4, md: 8, lg: 12, xl: 16, pill: 9999 } as const;

/** Elevation levels: y offset, blur, spread (px) and colour. */
export const elevation = [
  [0, 0, 0, "transparent"],
  [1, 3, 0, "rgba(49,44,35,0.08)"],
  [2, 6, 0, "rgba(49,44,35,0.10)"],
  [4, 12, 0, "rgba(49,44,35,0.12)"],
  [6, 16, 0, "rgba(49,44,35,0.14)"],
  [8, 24, -2, "rgba(49,44,35,0.16)"],
] as const;

export const elevationShadow = (level: number) => {
  const [y, blur, spread, color] = elevation[level]!;
  return `0px ${y}px ${blur}px ${spread}px ${color}`;
};

export const motion = {
  duration: { instant: 0, fast: 120, base: 200, slow: 320 },
  easing: {
    standard: "cubic-bezier(0.2, 0, 0, 1)",
    emphasized: "cubic-bezier(0.05, 0.7, 0.1, 1)",
    decelerate: "cubic-bezier(0, 0, 0, 1)",
    accelerate: "cubic-bezier(0.3, 0, 1, 1)",
  },
} as const;

export const stacking = { appBar: 1100, drawer: 1200, modal: 1300, snackbar: 1400, tooltip: 1500 } as const;

export function designTokens(mode: Mode) {
  return { color: colorTokens(mode), radius, elevation, motion, stacking };
}

export type DesignTokens = ReturnType<typeof designTokens>;
