// The stack each role of text is set in. The first family of each is a face
// that fonts.css bundles with the interface; the others only stand in while
// it loads.
export const fontFamilies = {
  body: '"Nunito Sans", sans-serif',
  heading: "Gelasio, Georgia, serif",
} as const;

export type FontRole = keyof typeof fontFamilies;
