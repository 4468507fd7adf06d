// The list's rows, rendered through a virtual window so a long list scrolls
// and filters without rendering every row.
import Box from "@mui/material/Box";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useMemo, useRef } from "react";

import type { Dpa, School } from "./school-record";
import { agreementChips } from "./school-rules";
import { SchoolRow } from "./school-row";

const ROW_HEIGHT = 96;

export interface SchoolRowsProps {
  schools: readonly School[];
  /** Undefined while the agreements load: no chip then. */
  agreements: readonly Dpa[] | undefined;
  faded: boolean;
  copyLabel: string;
  onOpen: (school: School) => void;
  onCopyEmail: (email: string) => void;
}

export function SchoolRows({ schools, agreements, faded, copyLabel, onOpen, onCopyEmail }: SchoolRowsProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: schools.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 3,
  });
  // Worked out again when the agreements change, so a row that stays in view
  // keeps its chip and is not rendered again.
  const chipOf = useMemo(() => (agreements === undefined ? undefined : agreementChips(agreements, Date.now())), [agreements]);
  return (
    <Box
      ref={scroller}
      data-testid="schools-list"
      sx={{ height: "calc(100vh - 240px)", minHeight: 320, overflow: "auto", opacity: faded ? 0.7 : 1 }}
    >
      <Box sx={{ height: virtualizer.getTotalSize(), position: "relative" }}>
        {virtualizer.getVirtualItems().map((item) => {
          const school = schools[item.index]!;
          const chip = chipOf?.(school.id);
          return (
            <Box
              key={school.id}
              data-index={item.index}
              ref={virtualizer.measureElement}
              // A plain style: each offset as a style class would add a rule per row position.
              style={{ position: "absolute", top: 0, left: 0, right: 0, transform: `translateY(${item.start}px)` }}
            >
              <SchoolRow school={school} chip={chip} copyLabel={copyLabel} onOpen={onOpen} onCopyEmail={onCopyEmail} />
            </Box>
          );
        })}
      </Box>
    </Box>
  );
}
