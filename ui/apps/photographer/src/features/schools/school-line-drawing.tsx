// The schools list's empty-state drawing: a schoolhouse in strokes tinted
// after the theme through the illustration custom properties (each with
// its fallback), decorative only.
import Box from "@mui/material/Box";
import { useTheme } from "@mui/material/styles";
import { tesselVariables } from "@lumenfold/workspace-ui";

const INK = "var(--tessel-primary, #F5F1E4)";
const GOLD = "var(--tessel-gold, #D4A040)";
const SAGE = "var(--tessel-sage, #4F6C53)";
const BLUE = "var(--tessel-blue, #92C0D0)";

export function SchoolLineDrawing() {
  const theme = useTheme();
  return (
    <Box data-testid="schools-empty-drawing" sx={{ ...tesselVariables(theme), width: 200, maxWidth: "60%", lineHeight: 0 }}>
      <svg viewBox="0 0 200 150" width="100%" aria-hidden="true" focusable="false" fill="none" strokeLinecap="round" strokeLinejoin="round">
        <path d="M12 138h176" stroke={INK} strokeWidth="2" />
        <path d="M40 138V72l60-36 60 36v66" stroke={INK} strokeWidth="2.5" />
        <path d="M28 80l72-44 72 44" stroke={GOLD} strokeWidth="2.5" />
        <path d="M100 36V12" stroke={INK} strokeWidth="2" />
        <path d="M100 12h20l-4 6 4 6h-20" stroke={GOLD} strokeWidth="2" />
        <circle cx="100" cy="64" r="10" stroke={BLUE} strokeWidth="2" />
        <path d="M100 58v6l4 3" stroke={BLUE} strokeWidth="2" />
        <path d="M88 138v-32a12 12 0 0 1 24 0v32" stroke={INK} strokeWidth="2.5" />
        <path d="M100 94v44" stroke={INK} strokeWidth="1.5" />
        {[52, 128].map((x) => (
          <g key={x} stroke={BLUE} strokeWidth="2">
            <rect x={x} y="88" width="20" height="18" rx="2" />
            <path d={`M${x + 10} 88v18M${x} 97h20`} />
            <rect x={x} y="114" width="20" height="16" rx="2" />
          </g>
        ))}
        <path d="M18 138c0-10 6-18 12-18s10 8 10 18" stroke={SAGE} strokeWidth="2" />
        <path d="M160 138c0-12 7-20 13-20s11 8 11 20" stroke={SAGE} strokeWidth="2" />
      </svg>
    </Box>
  );
}
