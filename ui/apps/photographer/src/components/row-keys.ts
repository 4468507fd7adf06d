// The keys that move the keyboard position through a long list of rows, and
// the rows a virtual window keeps rendered so the focused one stays mounted.
import { defaultRangeExtractor, type Range } from "@tanstack/react-virtual";

/**
 * The row index a key moves the position to (arrows one row, Page Up/Down one
 * page, Home/End to either end; never past the ends), or null for a key that
 * does not move it.
 */
export function rowIndexForKey(key: string, current: number, count: number, pageRows: number): number | null {
  if (count <= 0) return null;
  const last = count - 1;
  const page = Math.max(1, Math.floor(pageRows));
  const clamp = (index: number) => Math.min(last, Math.max(0, index));
  switch (key) {
    case "ArrowDown":
      return clamp(current + 1);
    case "ArrowUp":
      return clamp(current - 1);
    case "PageDown":
      return clamp(current + page);
    case "PageUp":
      return clamp(current - page);
    case "Home":
      return 0;
    case "End":
      return last;
    default:
      return null;
  }
}

/** The rows in view plus the row at `kept`, in order, so a scrolled-away focused row is not unmounted. */
export function rangeKeeping(kept: number): (range: Range) => number[] {
  return (range) => {
    const indexes = defaultRangeExtractor(range);
    if (kept < 0 || kept >= range.count || indexes.includes(kept)) return indexes;
    return [...indexes, kept].sort((a, b) => a - b);
  };
}
