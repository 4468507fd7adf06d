// Crops a signature canvas to its ink with a small margin, on white.

/** Near-white pixels are paper, not ink: anti-aliased edges of the fill stay out. */
const INK_THRESHOLD = 250;
const MARGIN_PX = 8;

export interface InkBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** The bounding box of the ink in RGBA pixels, or null when there is none. */
export function findInk(pixels: Uint8ClampedArray, width: number, height: number): InkBox | null {
  let left = width;
  let top = height;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const i = (y * width + x) * 4;
      const ink = pixels[i + 3]! > 0 && (pixels[i]! < INK_THRESHOLD || pixels[i + 1]! < INK_THRESHOLD || pixels[i + 2]! < INK_THRESHOLD);
      if (!ink) continue;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
    }
  }
  return right < 0 ? null : { left, top, right, bottom };
}

/**
 * A new canvas holding the ink's bounding box plus 8 px on every side
 * (clipped to the canvas), filled white behind; the input canvas itself when
 * its pixels cannot be read, it holds no ink or no drawing context exists.
 */
export function trimSignatureCanvas(canvas: HTMLCanvasElement): HTMLCanvasElement {
  const { width, height } = canvas;
  if (width === 0 || height === 0) return canvas;
  let pixels: Uint8ClampedArray;
  try {
    const context = canvas.getContext("2d");
    if (context === null) return canvas;
    pixels = context.getImageData(0, 0, width, height).data;
  } catch {
    return canvas;
  }
  const ink = findInk(pixels, width, height);
  if (ink === null) return canvas;
  const left = Math.max(0, ink.left - MARGIN_PX);
  const top = Math.max(0, ink.top - MARGIN_PX);
  const right = Math.min(width, ink.right + 1 + MARGIN_PX);
  const bottom = Math.min(height, ink.bottom + 1 + MARGIN_PX);
  const cropWidth = right - left;
  const cropHeight = bottom - top;
  if (cropWidth <= 0 || cropHeight <= 0) return canvas;
  const cropped = canvas.ownerDocument.createElement("canvas");
  cropped.width = cropWidth;
  cropped.height = cropHeight;
  const target = cropped.getContext("2d");
  if (target === null) return canvas;
  target.fillStyle = "#ffffff";
  target.fillRect(0, 0, cropWidth, cropHeight);
  target.drawImage(canvas, left, top, cropWidth, cropHeight, 0, 0, cropWidth, cropHeight);
  return cropped;
}
