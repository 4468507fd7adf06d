// A vertical strip of thumbnails with one keyboard position, moved by the
// up and down keys and activated by Enter or Space.
import Box from "@mui/material/Box";
import { useEffect, useRef, useState, type ReactNode } from "react";

import { railKeyOutcome } from "./rail-keys";

export interface ThumbnailRailItemState {
  isActive: boolean;
  tabIndex: 0 | -1;
}

export interface ThumbnailRailProps<T> {
  items: readonly T[];
  activeId?: string | null;
  getId: (item: T) => string;
  renderItem: (item: T, state: ThumbnailRailItemState) => ReactNode;
  onActivate: (item: T) => void;
  ariaLabel: string;
  widthPx?: number;
}

export function ThumbnailRail<T>({ items, activeId, getId, renderItem, onActivate, ariaLabel, widthPx = 144 }: ThumbnailRailProps<T>) {
  const railRef = useRef<HTMLDivElement | null>(null);
  const activeIndex = activeId == null ? -1 : items.findIndex((item) => getId(item) === activeId);
  const [position, setPosition] = useState(Math.max(activeIndex, 0));

  // The position follows the active item whenever that changes.
  useEffect(() => {
    if (activeIndex >= 0) setPosition(activeIndex);
  }, [activeIndex]);

  const shown = Math.min(position, Math.max(items.length - 1, 0));
  const latest = useRef({ items, shown, onActivate });
  latest.current = { items, shown, onActivate };

  useEffect(() => {
    const listener = (event: KeyboardEvent) => {
      const { items: list, shown: at, onActivate: activate } = latest.current;
      const outcome = railKeyOutcome(event.key, event.target, railRef.current, at, list.length);
      if (outcome.kind === "ignore") return;
      event.preventDefault();
      if (outcome.kind === "move") {
        setPosition(outcome.position);
        // Keep the focus with the position when it is already in the rail.
        const rail = railRef.current;
        if (rail !== null && rail.contains(document.activeElement)) {
          const slot = rail.querySelector<HTMLElement>(`[data-rail-index="${outcome.position}"]`);
          const target = slot?.querySelector<HTMLElement>("[tabindex]") ?? slot;
          requestAnimationFrame(() => target?.focus());
        }
        return;
      }
      const item = list[outcome.position];
      if (item !== undefined) activate(item);
    };
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, []);

  return (
    <Box
      ref={railRef}
      role="toolbar"
      aria-orientation="vertical"
      aria-label={ariaLabel}
      sx={{ width: widthPx, overflowY: "auto", bgcolor: "rgba(0,0,0,0.45)", p: 1, display: "flex", flexDirection: "column", gap: 1, boxSizing: "border-box" }}
    >
      {items.map((item, index) => (
        <Box key={getId(item)} data-rail-index={index} sx={{ flex: "0 0 auto" }}>
          {renderItem(item, { isActive: index === activeIndex, tabIndex: index === shown ? 0 : -1 })}
        </Box>
      ))}
    </Box>
  );
}
