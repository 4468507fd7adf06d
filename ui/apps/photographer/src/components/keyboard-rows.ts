// One keyboard position over a virtualised list of rows: the row at the
// position is the only one in the tab order; the arrows, Page Up/Down, Home
// and End move it, scroll it into view and put the focus on it, and it stays
// rendered while it is scrolled away, so the focus is never on a row the
// virtual window has dropped.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type RefObject } from "react";

import { rangeKeeping, rowIndexForKey } from "./row-keys";

export interface KeyboardRowsOptions {
  count: number;
  /** The scrolling element that holds the rows. */
  scroller: RefObject<HTMLElement | null>;
  /** The estimated height of a row, in pixels. */
  rowHeight: number;
  /** A sticky header's height: it covers the top of the view. */
  headerHeight?: number;
  /** The element that carries a row's `data-index` ("tr" in a table); any element when empty. */
  rowElement?: string;
}

/** What the virtual window needs to scroll to a row. */
export interface RowScroller {
  scrollToIndex(index: number, options: { align: "auto" }): void;
}

export function useKeyboardRows({ count, scroller, rowHeight, headerHeight = 0, rowElement = "" }: KeyboardRowsOptions) {
  const [position, setPosition] = useState(0);
  // A shorter list (a search) keeps the position on its last row.
  const active = Math.min(position, count - 1);
  const rangeExtractor = useMemo(() => rangeKeeping(active), [active]);
  // Set by a key that moved the position; the row gets the focus once it is rendered.
  const focusWanted = useRef(false);

  const focusRow = useCallback(
    (index: number): boolean => {
      const target = scroller.current?.querySelector<HTMLElement>(`${rowElement}[data-index="${index}"] [data-row-focus]`);
      if (target == null) return false;
      // The virtual window scrolls the row into view; the browser's own scroll would fight it.
      target.focus({ preventScroll: true });
      return true;
    },
    [scroller, rowElement],
  );

  useLayoutEffect(() => {
    if (focusWanted.current && focusRow(active)) focusWanted.current = false;
  });

  /** The scroller's key handler, moving through the rows of `window`. */
  const keyDownFor = (window: RowScroller) => (event: KeyboardEvent<HTMLElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const view = (scroller.current?.clientHeight ?? rowHeight) - headerHeight;
    const next = rowIndexForKey(event.key, active, count, view / rowHeight);
    if (next === null) return;
    event.preventDefault();
    window.scrollToIndex(next, { align: "auto" });
    if (next === active) {
      focusRow(next);
      return;
    }
    focusWanted.current = true;
    setPosition(next);
  };

  return { active, setPosition, rangeExtractor, keyDownFor };
}
