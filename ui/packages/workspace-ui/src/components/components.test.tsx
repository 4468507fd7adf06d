import { render, renderHook } from "@testing-library/react";
import { expect, it, vi } from "vitest";

import { DialogActionsRow } from "./dialogs";
import { useToast } from "./toast";

it("refuses a toast outside its provider", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => renderHook(() => useToast())).toThrow("useToast must be used within a ToastProvider");
  vi.restoreAllMocks();
});

it("renders no actions row without a cancel handler or children", () => {
  expect(render(<DialogActionsRow />).container.innerHTML).toBe("");
});
