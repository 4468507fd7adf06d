// The full-screen photo viewer: stage, optional aside, carousel, swipes,
// keyboard shortcuts and a footer band.
import Box from "@mui/material/Box";
import Dialog from "@mui/material/Dialog";
import IconButton from "@mui/material/IconButton";
import { useEffect, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode, type TouchEvent } from "react";

import { ChevronLeftIcon, ChevronRightIcon, XMarkIcon } from "../../icons/icons";
import { hasFooterContent, LightboxFooter } from "./lightbox-footer";
import { LIGHTBOX_MARKER, lightboxKeyOutcome, swipeDirection } from "./lightbox-keys";
import type { LightboxAction, LightboxCarousel, LightboxFooter as FooterContent, LightboxLabels } from "./lightbox-types";

export interface LightboxProps {
  open: boolean;
  onClose: () => void;
  stage: ReactNode;
  aside?: ReactNode;
  carousel?: LightboxCarousel;
  actions?: readonly LightboxAction[];
  footer?: FooterContent;
  onKeyDown?: (event: KeyboardEvent) => void;
  labels: LightboxLabels;
}

const navButton = {
  position: "absolute",
  top: "50%",
  transform: "translateY(-50%)",
  bgcolor: "rgba(0,0,0,0.4)",
  color: "#ffffff",
  "&:hover": { bgcolor: "rgba(0,0,0,0.6)" },
} as const;

export function Lightbox({ open, onClose, stage, aside, carousel, actions = [], footer, onKeyDown, labels }: LightboxProps) {
  // The window listener reads the latest props without re-subscribing on each render.
  const latest = useRef({ onClose, carousel, actions, onKeyDown });
  latest.current = { onClose, carousel, actions, onKeyDown };
  const touch = useRef<{ x: number; y: number } | null>(null);

  useEffect(() => {
    if (!open) return undefined;
    const listener = (event: KeyboardEvent) => {
      const { carousel: nav, actions: list, onClose: close, onKeyDown: other } = latest.current;
      const outcome = lightboxKeyOutcome(event.key, event.target, { hasPrev: nav?.hasPrev === true, hasNext: nav?.hasNext === true, actions: list });
      switch (outcome.kind) {
        case "close":
          close();
          return;
        case "previous":
          event.preventDefault();
          nav?.onPrev();
          return;
        case "next":
          event.preventDefault();
          nav?.onNext();
          return;
        case "action":
          event.preventDefault();
          list.find((a) => a.id === outcome.id)?.onClick();
          return;
        case "pass":
          other?.(event);
          return;
        case "ignore":
          return;
      }
    };
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, [open]);

  const onTouchStart = (event: TouchEvent) => {
    const first = event.touches[0];
    touch.current = event.touches.length === 1 && first !== undefined ? { x: first.clientX, y: first.clientY } : null;
  };
  const onTouchEnd = (event: TouchEvent) => {
    const start = touch.current;
    touch.current = null;
    const end = event.changedTouches[0];
    if (start === null || end === undefined) return;
    const direction = swipeDirection(end.clientX - start.x, end.clientY - start.y);
    if (direction === "next" && carousel?.hasNext === true) carousel.onNext();
    if (direction === "previous" && carousel?.hasPrev === true) carousel.onPrev();
  };

  const showFooter = hasFooterContent({ footer, counter: carousel?.counter, actions });
  return (
    <Dialog
      open={open}
      onClose={(_event, reason) => {
        // Escape is judged by the key rules below, which spare open lists and menus.
        if (reason !== "escapeKeyDown") onClose();
      }}
      maxWidth={false}
      slotProps={{
        backdrop: { sx: { bgcolor: "rgba(0,0,0,0.8)" } },
        paper: {
          [LIGHTBOX_MARKER]: "",
          "aria-label": labels.dialog,
          "aria-labelledby": undefined,
          sx: { bgcolor: "#000000", width: "90vw", height: "90vh", maxHeight: "90vh", m: 0, display: "flex", flexDirection: "row", overflow: "visible", position: "relative" },
        } as object,
      }}
      // The dialog swallows Escape before it reaches the window: judge it here.
      onKeyDown={(event: ReactKeyboardEvent) => {
        if (event.key !== "Escape") return;
        const outcome = lightboxKeyOutcome(event.key, event.target, { hasPrev: false, hasNext: false, actions: [] });
        if (outcome.kind === "close") onClose();
      }}
    >
      <IconButton
        aria-label={labels.close}
        onClick={onClose}
        sx={{ position: "absolute", top: -16, right: -16, zIndex: 2, bgcolor: "rgba(0,0,0,0.6)", color: "#ffffff", "&:hover": { bgcolor: "rgba(0,0,0,0.85)" } }}
      >
        <XMarkIcon />
      </IconButton>
      <Box sx={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
        <Box
          sx={{ flex: 1, minHeight: 0, position: "relative", touchAction: "pan-y pinch-zoom", overflow: "hidden" }}
          onTouchStart={onTouchStart}
          onTouchEnd={onTouchEnd}
          onTouchCancel={() => {
            touch.current = null;
          }}
        >
          {stage}
          {carousel?.hasPrev === true && (
            <IconButton aria-label={labels.previous} onClick={carousel.onPrev} sx={{ ...navButton, left: 12 }}>
              <ChevronLeftIcon />
            </IconButton>
          )}
          {carousel?.hasNext === true && (
            <IconButton aria-label={labels.next} onClick={carousel.onNext} sx={{ ...navButton, right: 12 }}>
              <ChevronRightIcon />
            </IconButton>
          )}
        </Box>
        {showFooter && <LightboxFooter footer={footer} counter={carousel?.counter} actions={actions} />}
      </Box>
      {aside !== undefined && aside !== null && <Box sx={{ flex: "0 0 auto", display: "flex", overflow: "auto" }}>{aside}</Box>}
    </Dialog>
  );
}
