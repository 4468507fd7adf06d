import { describe, expect, it, vi } from "vitest";

import { fitSignatureSize, renderTypedSignature } from "./render-typed-signature";
import { findInk, trimSignatureCanvas } from "./trim-signature-canvas";

function pixels(width: number, height: number, ink: Array<[number, number, [number, number, number, number]]>): Uint8ClampedArray {
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  for (const [x, y, rgba] of ink) data.set(rgba, (y * width + x) * 4);
  return data;
}

describe("ink", () => {
  it.each<[string, Array<[number, number, [number, number, number, number]]>, object | null]>([
    ["white paper", [], null],
    ["near-white specks", [[1, 1, [250, 250, 250, 255]]], null],
    ["transparent dark pixels", [[1, 1, [0, 0, 0, 0]]], null],
    ["one dark pixel", [[2, 3, [26, 26, 26, 255]]], { left: 2, top: 3, right: 2, bottom: 3 }],
    ["one channel below the threshold", [[0, 0, [255, 249, 255, 10]], [5, 4, [0, 0, 0, 255]]], { left: 0, top: 0, right: 5, bottom: 4 }],
  ])("%s", (_name, ink, box) => {
    expect(findInk(pixels(6, 5, ink), 6, 5)).toEqual(box);
  });

  it("returns the canvas itself when it has no drawing context", () => {
    const canvas = { width: 10, height: 10, getContext: () => null } as unknown as HTMLCanvasElement;
    expect(trimSignatureCanvas(canvas)).toBe(canvas);
    const unreadable = {
      width: 10,
      height: 10,
      getContext: () => ({
        getImageData: () => {
          throw new Error("tainted");
        },
      }),
    } as unknown as HTMLCanvasElement;
    expect(trimSignatureCanvas(unreadable)).toBe(unreadable);
  });
});

describe("typed signature size", () => {
  it.each<[string, (size: number) => number, number]>([
    ["a short name stays at 72 px", () => 300, 72],
    ["a name that fits at 64 px", (size) => size * 8, 64],
    ["exactly 520 px wide fits", (size) => (size === 72 ? 520 : 0), 72],
    ["too wide even at 24 px stops there", () => 9_999, 24],
  ])("%s", (_name, measure, size) => {
    expect(fitSignatureSize(measure)).toBe(size);
  });

  it("fails plainly without a 2-D context", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const doc = { createElement: () => ({ getContext: () => null }), fonts: { load: () => Promise.reject(new Error("offline")) } } as unknown as Document;
    await expect(renderTypedSignature("Ada Lovelace", doc)).rejects.toThrow("Canvas 2D context unavailable");
    vi.restoreAllMocks();
  });
});
