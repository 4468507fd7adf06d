// Draws a typed name as a signature image in the signature family.
import { fontStacks } from "../../theme/themes";
import { trimSignatureCanvas } from "./trim-signature-canvas";

export const SIGNATURE_INK = "#1a1a1a";
const CANVAS_WIDTH = 560;
const CANVAS_HEIGHT = 160;
const SIDE_MARGIN = 20;
const START_SIZE = 72;
const MIN_SIZE = 24;
const SIZE_STEP = 4;

const fontAt = (size: number) => `700 ${size}px ${fontStacks.signature}`;

/** The largest size from 72 px down, in 4 px steps, at which the text fits; never below 24 px. */
export function fitSignatureSize(measure: (size: number) => number): number {
  let size = START_SIZE;
  while (measure(size) > CANVAS_WIDTH - 2 * SIDE_MARGIN && size > MIN_SIZE) size -= SIZE_STEP;
  return size;
}

/** The typed name as a cropped PNG data URL. */
export async function renderTypedSignature(name: string, doc: Document = document): Promise<string> {
  try {
    await doc.fonts?.load(fontAt(START_SIZE), name);
  } catch {
    // A font that cannot load leaves the fallback family; the image is still drawn.
  }
  const canvas = doc.createElement("canvas");
  canvas.width = CANVAS_WIDTH;
  canvas.height = CANVAS_HEIGHT;
  const context = canvas.getContext("2d");
  if (context === null) throw new Error("Canvas 2D context unavailable");
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, CANVAS_WIDTH, CANVAS_HEIGHT);
  const size = fitSignatureSize((candidate) => {
    context.font = fontAt(candidate);
    return context.measureText(name).width;
  });
  context.font = fontAt(size);
  context.fillStyle = SIGNATURE_INK;
  context.textAlign = "center";
  context.textBaseline = "middle";
  context.fillText(name, CANVAS_WIDTH / 2, CANVAS_HEIGHT / 2);
  return trimSignatureCanvas(canvas).toDataURL("image/png");
}
