// The list's rows, rendered through a virtual window so a long list scrolls
// and filters without rendering every row.
import Box from "@mui/material/Box";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef } from "react";

import type { Dpa, School } from "./school-record";
import { agreementChip, bestAgreement } from "./school-rules";
import { SchoolRow } from "./school-row";

const ROW_HEIGHT = 96;

export interface SchoolRowsProps {
  schools: School[];
  /** Undefined while the agreements load: no chip then. */
  agreements: Dpa[] | undefined;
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
    overscan: 8,
  });
  const now = Date.now();
  return (
    <Box
      ref={scroller}
      data-testid="schools-list"
      sx={{ height: "calc(100vh - 240px)", minHeight: 320, overflow: "auto", opacity: faded ? 0.7 : 1 }}
    >
      <Box sx={{ height: virtualizer.getTotalSize(), position: "relative" }}>
        {virtualizer.getVirtualItems().map((item) => {
          const school = schools[item.index]!;
          const chip = agreements === undefined ? undefined : agreementChip(bestAgreement(agreements, school.id), now);
          return (
            <Box
              key={school.id}
              data-index={item.index}
              ref={virtualizer.measureElement}
              sx={{ position: "absolute", top: 0, left: 0, right: 0, transform: `translateY(${item.start}px)` }}
            >
              <SchoolRow school={school} chip={chip} copyLabel={copyLabel} onOpen={onOpen} onCopyEmail={onCopyEmail} />
            </Box>
          );
        })}
      </Box>
    </Box>
  );
}
