import { SignatureCapture, type SignatureCaptureHandle, type SignatureMode } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Typography from "@mui/material/Typography";
import { useRef, useState } from "react";

const labels = {
  modeToggleAriaLabel: "Signature method",
  typeTabLabel: "Type",
  drawTabLabel: "Draw",
  typedInstructions: "Type your full name as you sign it.",
  typedNameLabel: "Full name",
  typedPreviewAriaLabel: "Signature preview",
  canvasInstructions: "Sign in the box below.",
  canvasAriaLabel: "Signature drawing area",
  clearButtonLabel: "Clear drawing",
};

export function SignatureWidgetSection() {
  const capture = useRef<SignatureCaptureHandle | null>(null);
  const [mode, setMode] = useState<SignatureMode>("type");
  const [name, setName] = useState("");
  const [inked, setInked] = useState(false);
  const [image, setImage] = useState<{ url: string; width: number; height: number } | null | "none">(null);
  const adopt = async () => {
    const url = (await capture.current?.getSignatureDataUrl()) ?? null;
    if (url === null) return setImage("none");
    const img = new Image();
    img.src = url;
    await img.decode();
    setImage({ url, width: img.naturalWidth, height: img.naturalHeight });
  };
  return (
    <Box component="section" aria-labelledby="w-signature" sx={{ display: "flex", flexDirection: "column", gap: 2, maxWidth: 640 }}>
      <Typography id="w-signature" variant="h2">
        Signature
      </Typography>
      <SignatureCapture ref={capture} mode={mode} onModeChange={setMode} typedName={name} onTypedNameChange={setName} onDrawChange={setInked} labels={labels} />
      <Box sx={{ display: "flex", gap: 2, alignItems: "center" }}>
        <Button variant="contained" onClick={() => void adopt()}>
          Adopt signature
        </Button>
        <span data-testid="signature-inked">{inked ? "inked" : "blank"}</span>
      </Box>
      <p data-testid="signature-result">{image === null ? "" : image === "none" ? "no signature" : `${image.url.slice(0, 21)} ${image.width}x${image.height}`}</p>
      {image !== null && image !== "none" && <img src={image.url} alt="Adopted signature" style={{ maxWidth: 300, background: "#fff" }} />}
    </Box>
  );
}
