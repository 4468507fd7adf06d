// Three bouncing dots after an optional text: a polite, inline status.
import Box from "@mui/material/Box";
import { keyframes } from "@emotion/react";
import Typography, { type TypographyProps } from "@mui/material/Typography";

const bounce = keyframes`
  0%, 80%, 100% { transform: translateY(0); opacity: 0.35; }
  40% { transform: translateY(-5px); opacity: 1; }
`;

export interface LoadingDotsProps {
  text?: string;
  dotSize?: number;
  color?: string;
  textVariant?: TypographyProps["variant"];
}

export function LoadingDots({ text, dotSize = 8, color = "text.secondary", textVariant = "body1" }: LoadingDotsProps) {
  const gap = Math.max(2, Math.round(dotSize * 0.45));
  return (
    <Box role="status" aria-live="polite" aria-label={text} sx={{ display: "inline-flex", alignItems: "center", gap: 1, color }}>
      {text !== undefined && (
        <Typography variant={textVariant} component="span" color="inherit">
          {text}
        </Typography>
      )}
      <Box component="span" aria-hidden="true" sx={{ display: "inline-flex", alignItems: "center", gap: `${gap}px` }}>
        {[0, 0.16, 0.32].map((delay) => (
          <Box
            key={delay}
            component="span"
            className="loading-dots-dot"
            sx={{
              width: dotSize,
              height: dotSize,
              borderRadius: "50%",
              backgroundColor: "currentColor",
              animation: `${bounce} 1.05s ease-in-out ${delay}s infinite`,
              "@media (prefers-reduced-motion: reduce)": { animation: "none", opacity: 0.6 },
            }}
          />
        ))}
      </Box>
    </Box>
  );
}
