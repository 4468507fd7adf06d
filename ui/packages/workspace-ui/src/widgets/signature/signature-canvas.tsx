// The freehand drawing surface: a smooth-stroke pad, loaded on first use,
// on a canvas as wide as its box.
import Box from "@mui/material/Box";
import { useEffect, useImperativeHandle, useRef, useState, type Ref } from "react";
import type SignaturePad from "signature_pad";

import { SIGNATURE_INK } from "./render-typed-signature";

export const CANVAS_HEIGHT = 160;
const MIN_WIDTH = 280;
const INITIAL_WIDTH = 560;

export interface SignatureCanvasHandle {
  canvas: () => HTMLCanvasElement | null;
  isEmpty: () => boolean;
  clear: () => void;
}

export interface SignatureCanvasProps {
  ariaLabel: string;
  disabled?: boolean;
  onStrokeEnd: () => void;
  ref?: Ref<SignatureCanvasHandle>;
}

export function SignatureCanvas({ ariaLabel, disabled = false, onStrokeEnd, ref }: SignatureCanvasProps) {
  const boxRef = useRef<HTMLDivElement | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const padRef = useRef<SignaturePad | null>(null);
  const [width, setWidth] = useState(INITIAL_WIDTH);
  const strokeEnd = useRef(onStrokeEnd);
  strokeEnd.current = onStrokeEnd;
  const disabledNow = useRef(disabled);
  disabledNow.current = disabled;

  useImperativeHandle(ref, () => ({
    canvas: () => canvasRef.current,
    isEmpty: () => padRef.current?.isEmpty() ?? true,
    clear: () => padRef.current?.clear(),
  }));

  useEffect(() => {
    const box = boxRef.current;
    if (box === null || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver((entries) => {
      const measured = entries[0]?.contentRect.width;
      if (measured !== undefined && measured > 0) setWidth(Math.max(MIN_WIDTH, Math.floor(measured)));
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    let cancelled = false;
    let pad: SignaturePad | null = null;
    const ended = () => strokeEnd.current();
    void import("signature_pad").then(({ default: Pad }) => {
      const canvas = canvasRef.current;
      if (cancelled || canvas === null) return;
      pad = new Pad(canvas, { penColor: SIGNATURE_INK, backgroundColor: "#ffffff" });
      pad.addEventListener("endStroke", ended);
      // The pad may arrive after the widget was disabled.
      if (disabledNow.current) pad.off();
      padRef.current = pad;
    });
    return () => {
      cancelled = true;
      if (pad !== null) {
        pad.removeEventListener("endStroke", ended);
        pad.off();
      }
      padRef.current = null;
    };
  }, []);

  useEffect(() => {
    const pad = padRef.current;
    if (pad === null) return;
    if (disabled) pad.off();
    else pad.on();
  }, [disabled]);

  // Resizing a canvas wipes it: keep the strokes across a new width.
  useEffect(() => {
    const pad = padRef.current;
    if (pad === null) return;
    const strokes = pad.toData();
    pad.clear();
    if (strokes.length > 0) pad.fromData(strokes);
  }, [width]);

  return (
    <Box ref={boxRef} sx={{ border: 1, borderColor: "divider", borderRadius: 2, bgcolor: "#ffffff", height: CANVAS_HEIGHT, overflow: "hidden" }}>
      <canvas
        ref={canvasRef}
        width={width}
        height={CANVAS_HEIGHT}
        role="img"
        aria-label={ariaLabel}
        style={{ display: "block", touchAction: "none", cursor: disabled ? "default" : "crosshair" }}
      />
    </Box>
  );
}
