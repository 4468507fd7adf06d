// Typed-or-drawn signature capture; the parent reads the image through the
// handle when it adopts the signature.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import ToggleButton from "@mui/material/ToggleButton";
import ToggleButtonGroup from "@mui/material/ToggleButtonGroup";
import Typography from "@mui/material/Typography";
import { useImperativeHandle, useRef, useState, type Ref } from "react";

import { FormTextField } from "../../fields/form-text-field";
import { fontStacks } from "../../theme/themes";
import { renderTypedSignature, SIGNATURE_INK } from "./render-typed-signature";
import { CANVAS_HEIGHT, SignatureCanvas, type SignatureCanvasHandle } from "./signature-canvas";
import { trimSignatureCanvas } from "./trim-signature-canvas";

export type SignatureMode = "type" | "draw";

export interface SignatureCaptureLabels {
  modeToggleAriaLabel: string;
  typeTabLabel: string;
  drawTabLabel: string;
  typedInstructions?: string;
  typedNameLabel: string;
  typedPreviewAriaLabel: string;
  canvasInstructions?: string;
  canvasAriaLabel: string;
  clearButtonLabel: string;
}

export interface SignatureCaptureHandle {
  getSignatureDataUrl: () => Promise<string | null>;
  clear: () => void;
}

export interface SignatureCaptureProps {
  mode: SignatureMode;
  onModeChange: (mode: SignatureMode) => void;
  typedName: string;
  onTypedNameChange: (name: string) => void;
  onDrawChange?: (inked: boolean) => void;
  showTypedNameField?: boolean;
  disabled?: boolean;
  labels: SignatureCaptureLabels;
  ref?: Ref<SignatureCaptureHandle>;
}

export function SignatureCapture({
  mode,
  onModeChange,
  typedName,
  onTypedNameChange,
  onDrawChange,
  showTypedNameField = true,
  disabled = false,
  labels,
  ref,
}: SignatureCaptureProps) {
  const canvasRef = useRef<SignatureCanvasHandle | null>(null);
  const [inked, setInked] = useState(false);

  const clearCanvas = () => {
    canvasRef.current?.clear();
    setInked(false);
    onDrawChange?.(false);
  };

  useImperativeHandle(ref, () => ({
    getSignatureDataUrl: async () => {
      if (mode === "type") {
        const name = typedName.trim();
        return name === "" ? null : renderTypedSignature(name);
      }
      const handle = canvasRef.current;
      const canvas = handle?.canvas() ?? null;
      if (handle === null || canvas === null || handle.isEmpty()) return null;
      return trimSignatureCanvas(canvas).toDataURL("image/png");
    },
    clear: () => {
      if (mode === "draw") clearCanvas();
      else onTypedNameChange("");
    },
  }));

  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <ToggleButtonGroup
        exclusive
        size="small"
        value={mode}
        disabled={disabled}
        aria-label={labels.modeToggleAriaLabel}
        onChange={(_event, next: unknown) => {
          if (next !== "type" && next !== "draw") return;
          // The drawing surface goes away with draw mode, and its ink with it.
          if (next === "type" && inked) {
            setInked(false);
            onDrawChange?.(false);
          }
          onModeChange(next);
        }}
      >
        <ToggleButton value="type">{labels.typeTabLabel}</ToggleButton>
        <ToggleButton value="draw">{labels.drawTabLabel}</ToggleButton>
      </ToggleButtonGroup>
      {mode === "type" ? (
        <>
          {labels.typedInstructions !== undefined && (
            <Typography variant="body2" color="text.secondary" sx={{ fontStyle: "italic" }}>
              {labels.typedInstructions}
            </Typography>
          )}
          {showTypedNameField && (
            <FormTextField
              label={labels.typedNameLabel}
              value={typedName}
              onChange={(event) => onTypedNameChange(event.target.value)}
              disabled={disabled}
              fullWidth
              inputProps={{ autoComplete: "name" }}
            />
          )}
          <Box
            role="img"
            aria-label={labels.typedPreviewAriaLabel}
            sx={{
              height: CANVAS_HEIGHT,
              border: 1,
              borderColor: "divider",
              borderRadius: 2,
              bgcolor: "#ffffff",
              px: 2,
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              overflow: "hidden",
            }}
          >
            <Box
              component="span"
              sx={{ fontFamily: fontStacks.signature, fontWeight: 700, fontSize: "2.5rem", color: SIGNATURE_INK, whiteSpace: "nowrap" }}
            >
              {typedName}
            </Box>
          </Box>
        </>
      ) : (
        <>
          {labels.canvasInstructions !== undefined && (
            <Typography variant="body2" color="text.secondary">
              {labels.canvasInstructions}
            </Typography>
          )}
          <SignatureCanvas
            ref={canvasRef}
            ariaLabel={labels.canvasAriaLabel}
            disabled={disabled}
            onStrokeEnd={() => {
              setInked(true);
              onDrawChange?.(true);
            }}
          />
          <Box>
            <Button size="small" variant="text" disabled={!inked || disabled} onClick={clearCanvas}>
              {labels.clearButtonLabel}
            </Button>
          </Box>
        </>
      )}
    </Box>
  );
}
