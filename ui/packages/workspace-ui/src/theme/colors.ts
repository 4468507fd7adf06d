// The colour ramps of the product's look; a ramp has only the steps listed.
export const sage = { 50: "#F2F9F2", 200: "#CFE0D0", 300: "#AFC9B2", 400: "#7A9D7E", 600: "#4F6C53", 700: "#3E5741", 800: "#2A412D" } as const;
export const gold = {
  50: "#FFF5E0", 200: "#F4D6A5", 300: "#E5B970", 400: "#D4A040", 500: "#CC993B", 600: "#C19034", 800: "#724D00", 900: "#563600",
} as const;
export const stone = {
  50: "#F5F1E4", 100: "#ECEADF", 200: "#DCD8C8", 300: "#C3BEAA", 400: "#A8A28A", 500: "#847F6A", 600: "#65614E", 800: "#3D392B", 900: "#312C23",
} as const;
export const red = { 50: "#FFF1EE", 200: "#FFC5B5", 300: "#FF9D87", 400: "#F56D57", 600: "#CC2B1E", 700: "#A81F14", 800: "#88160D" } as const;
export const blue = { 50: "#EFF6FA", 200: "#A9CDD8", 300: "#92C0D0", 400: "#87B5C4", 500: "#77A9BA", 600: "#447B90", 700: "#2E6178", 800: "#1C4A5F" } as const;
export const white = "#FFFFFF";
export const darkSunken = "#272219";
export const darkNested = "#4C473D";
export const darkHairline = "rgba(245, 241, 228, 0.16)";
export const darkDisabledText = "rgba(245, 241, 228, 0.45)";
