// Small building blocks of the order drawer: a section with its heading and
// a row of a definition list.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import type { ReactNode } from "react";

export function DrawerSection({ heading, id, children }: { heading?: string; id: string; children: ReactNode }) {
  return (
    <Box component="section" aria-labelledby={heading === undefined ? undefined : id} sx={{ mt: 3 }}>
      {heading !== undefined && (
        <Typography id={id} variant="subtitle2" component="h3" sx={{ mb: 1 }}>
          {heading}
        </Typography>
      )}
      {children}
    </Box>
  );
}

/** A definition list of two columns: terms at the left, values at the right (amounts) or beside them (texts). */
export function DefinitionList({ maxWidth, texts = false, children }: { maxWidth?: number; texts?: boolean; children: ReactNode }) {
  return (
    <Box component="dl" sx={{ display: "grid", gridTemplateColumns: texts ? "max-content minmax(0, 1fr)" : "1fr auto", columnGap: 2, rowGap: 0.75, m: 0, maxWidth }}>
      {children}
    </Box>
  );
}

export interface DefinitionRowProps {
  term: ReactNode;
  value: ReactNode;
  /** Captions under the term. */
  notes?: ReactNode[];
  strong?: boolean;
  /** The value aligned left, as a text rather than an amount. */
  text?: boolean;
}

export function DefinitionRow({ term, value, notes = [], strong = false, text = false }: DefinitionRowProps) {
  const weight = strong ? 700 : undefined;
  return (
    <>
      <Box component="dt" sx={{ typography: "body2", fontWeight: weight, color: text ? "text.secondary" : undefined }}>
        {term}
        {notes.map((note, index) => (
          <Typography key={index} variant="caption" component="div" color="text.secondary">
            {note}
          </Typography>
        ))}
      </Box>
      <Box component="dd" sx={{ typography: "body2", fontWeight: weight, m: 0, textAlign: text ? "left" : "right", whiteSpace: text ? undefined : "nowrap", overflowWrap: "anywhere" }}>
        {value}
      </Box>
    </>
  );
}
