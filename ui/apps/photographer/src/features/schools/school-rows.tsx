// The list's rows, rendered through a virtual window so a long list scrolls
// and filters without rendering every row. One row holds the keyboard
// position (see useKeyboardRows).
import Box from "@mui/material/Box";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useMemo, useRef } from "react";

import { useKeyboardRows } from "../../components/keyboard-rows";
import type { Dpa, School } from "./school-record";
import { agreementChips } from "./school-rules";
import { SchoolRow } from "./school-row";

const ROW_HEIGHT = 96;

export interface SchoolRowsProps {
  schools: readonly School[];
  /** Undefined while the agreements load: no chip then. */
  agreements: readonly Dpa[] | undefined;
  faded: boolean;
  /** The list's accessible name. */
  label: string;
  copyLabel: string;
  onOpen: (school: School) => void;
  onCopyEmail: (email: string) => void;
}

export function SchoolRows({ schools, agreements, faded, label, copyLabel, onOpen, onCopyEmail }: SchoolRowsProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const { active, setPosition, rangeExtractor, keyDownFor } = useKeyboardRows({
    count: schools.length,
    scroller,
    rowHeight: ROW_HEIGHT,
  });
  const virtualizer = useVirtualizer({
    count: schools.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 3,
    rangeExtractor,
  });
  const onKeyDown = keyDownFor(virtualizer);

  // Worked out again when the agreements change, so a row that stays in view
  // keeps its chip and is not rendered again.
  const chipOf = useMemo(() => (agreements === undefined ? undefined : agreementChips(agreements, Date.now())), [agreements]);
  return (
    <Box
      ref={scroller}
      data-testid="schools-list"
      role="list"
      aria-label={label}
      // Focusable by script and by a click between a row's controls, so the keys work from there too.
      tabIndex={-1}
      onKeyDown={onKeyDown}
      sx={{
        height: "calc(100vh - 240px)",
        minHeight: 320,
        overflow: "auto",
        opacity: faded ? 0.7 : 1,
        "&:focus-visible": { outline: 2, outlineStyle: "solid", outlineColor: "primary.main", outlineOffset: 2 },
      }}
    >
      <Box role="presentation" sx={{ height: virtualizer.getTotalSize(), position: "relative" }}>
        {virtualizer.getVirtualItems().map((item) => {
          const school = schools[item.index]!;
          const chip = chipOf?.(school.id);
          return (
            <Box
              key={school.id}
              role="listitem"
              aria-posinset={item.index + 1}
              aria-setsize={schools.length}
              data-index={item.index}
              ref={virtualizer.measureElement}
              // A click or Tab into a row moves the position there.
              onFocus={() => setPosition(item.index)}
              // A plain style: each offset as a style class would add a rule per row position.
              style={{ position: "absolute", top: 0, left: 0, right: 0, transform: `translateY(${item.start}px)` }}
            >
              <SchoolRow
                school={school}
                chip={chip}
                active={item.index === active}
                copyLabel={copyLabel}
                onOpen={onOpen}
                onCopyEmail={onCopyEmail}
              />
            </Box>
          );
        })}
      </Box>
    </Box>
  );
}
