import { resetLogBusForTests, subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import Button from "@mui/material/Button";
import Chip from "@mui/material/Chip";
import { ThemeProvider } from "@mui/material/styles";
import { act, render, renderHook } from "@testing-library/react";
import { renderToString } from "react-dom/server";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { formatCents, parseMoneyInput, sanitizeDecimalInput } from "../helpers/money";
import { readThemeMode, resetThemeModeForTests, setThemeMode, THEME_MODE_KEY, useThemeMode } from "./appearance";
import { gold, stone } from "./colors";
import { darkTheme, emphasisColor, lightTheme, tintBackground, tintBorder, type PaletteColorName } from "./themes";

// A colour-scheme media query the test can flip.
function fakeColorScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal("matchMedia", () => query);
  return (next: boolean) => {
    dark = next;
    listeners.forEach((l) => l());
  };
}

beforeEach(() => {
  localStorage.clear();
  resetThemeModeForTests();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  resetLogBusForTests();
});

describe("appearance", () => {
  it.each([
    ["Dark", "system"],
    ["sepia", "system"],
    ["dark", "dark"],
    ["light", "light"],
  ])("reads a stored %j as %s", (stored, mode) => {
    localStorage.setItem(THEME_MODE_KEY, stored);
    expect(readThemeMode()).toBe(mode);
  });

  it("follows the system's colour scheme only while set to system", () => {
    const setDark = fakeColorScheme(false);
    const { result } = renderHook(() => useThemeMode());
    expect(result.current).toMatchObject({ mode: "system", resolvedMode: "light" });
    act(() => setDark(true));
    expect(result.current.resolvedMode).toBe("dark");
    act(() => result.current.setMode("light"));
    act(() => setDark(true));
    expect(result.current).toMatchObject({ mode: "light", resolvedMode: "light" });
    expect(localStorage.getItem(THEME_MODE_KEY)).toBe("light");
  });

  it("keeps working from memory when storage refuses writes, until a write succeeds", () => {
    fakeColorScheme(false);
    const records: LogRecord[] = [];
    subscribeLogRecords((r) => records.push(r));
    vi.spyOn(console, "debug").mockImplementation(() => {});
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    const { result } = renderHook(() => useThemeMode());
    act(() => result.current.setMode("dark"));
    expect(result.current).toMatchObject({ mode: "dark", resolvedMode: "dark" });
    expect(records.map((r) => [r.tag, r.level, r.message])).toEqual([
      ["theme-mode", "debug", "Theme mode not persisted; storage unavailable"],
    ]);
    setItem.mockRestore();
    localStorage.setItem(THEME_MODE_KEY, "light"); // readable again, but the write had failed
    expect(readThemeMode()).toBe("dark");
    act(() => result.current.setMode("light"));
    localStorage.setItem(THEME_MODE_KEY, "dark");
    expect(readThemeMode()).toBe("dark");
  });
});

describe("appearance with unusable storage", () => {
  const unreadable = () =>
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });

  it.each<[string, () => void, string]>([
    ["an unreadable storage reads the first-load setting", () => unreadable(), "system"],
    [
      "an unreadable storage reads the last setting chosen",
      () => {
        setThemeMode("light");
        unreadable();
      },
      "light",
    ],
    [
      "a storage emptied behind a failed write still reads the memory",
      () => {
        vi.spyOn(Storage.prototype, "setItem").mockImplementationOnce(() => {
          throw new DOMException("quota", "QuotaExceededError");
        });
        vi.spyOn(console, "debug").mockImplementation(() => {});
        setThemeMode("dark");
        localStorage.clear();
      },
      "dark",
    ],
  ])("%s", (_name, arrange, mode) => {
    arrange();
    expect(readThemeMode()).toBe(mode);
  });

  it("reports system and light before the window exists", () => {
    fakeColorScheme(true);
    localStorage.setItem(THEME_MODE_KEY, "dark");
    const Probe = () => {
      const { mode, resolvedMode } = useThemeMode();
      return <span>{`${mode}/${resolvedMode}`}</span>;
    };
    expect(renderToString(<Probe />)).toContain("system/light");
  });
});

describe("themes", () => {
  it.each<[string, "light" | "dark", string]>([
    ["outlined chip", "light", "rgb(86, 54, 0)"],
    ["text button", "light", "rgb(86, 54, 0)"],
    ["outlined chip", "dark", "rgb(212, 160, 64)"],
  ])("a warning-coloured %s in the %s theme takes the emphasis colour", (control, mode, color) => {
    const { getByTestId, unmount } = render(
      <ThemeProvider theme={mode === "light" ? lightTheme : darkTheme}>
        {control === "outlined chip" ? (
          <Chip data-testid="probe" variant="outlined" color="warning" label="Late" />
        ) : (
          <Button data-testid="probe" variant="text" color="warning">
            Late
          </Button>
        )}
      </ThemeProvider>,
    );
    expect(getComputedStyle(getByTestId("probe")).color).toBe(color);
    unmount();
  });

  it("carries the toolkit's shape: 25 shadows, breakpoints, stacking and tokens", () => {
    for (const theme of [lightTheme, darkTheme]) {
      expect(theme.shadows).toHaveLength(25);
      expect(theme.shadows[0]).toBe("none");
      expect(theme.shadows[6]).toBe("0px 4px 12px 0px rgba(49,44,35,0.12)");
      expect(theme.shadows[24]).toBe("0px 8px 24px -2px rgba(49,44,35,0.16)");
      expect(theme.breakpoints.values).toEqual({ xs: 0, sm: 600, md: 900, lg: 1200, xl: 1536 });
      expect(theme.zIndex).toMatchObject({ appBar: 1100, drawer: 1200, modal: 1300, snackbar: 1400, tooltip: 1500 });
      expect(theme.shape.borderRadius).toBe(8);
      expect(theme.transitions.duration.shorter).toBe(120);
    }
    expect(lightTheme.palette.background.default).toBe(stone[50]);
    expect(darkTheme.tokens.color.surface.sunken).toBe("#272219");
    expect(darkTheme.palette.action.disabledBackground).toBe("rgba(245, 241, 228, 0.14)");
  });

  it.each<[string, PaletteColorName, string]>([
    ["light", "warning", gold[900]],
    ["light", "secondary", gold[900]],
    ["light", "info", "#2E6178"],
    ["light", "primary", "#4F6C53"],
    ["dark", "primary", "#CFE0D0"],
    ["dark", "success", "#CFE0D0"],
    ["dark", "warning", gold[400]],
  ])("emphasises %s %s as %s", (mode, color, shade) => {
    expect(emphasisColor(mode === "light" ? lightTheme : darkTheme, color)).toBe(shade);
  });

  it("tints a palette colour", () => {
    expect(tintBorder(lightTheme, "primary")).toBe("rgba(79, 108, 83, 0.4)");
    expect(tintBackground(lightTheme, "primary")).toBe("rgba(79, 108, 83, 0.08)");
  });
});

describe("money", () => {
  it.each<[string, number | null]>([
    ["", null],
    ["$", null],
    [".", null],
    ["0", 0],
    ["$12", 1200],
    ["12.3", 1230],
    [" 1.5 ", 150],
    [".05", 5],
    ["7.", 700],
    ["12.345", null],
    ["-1", null],
    ["1,000", null],
    ["1.2.3", null],
    ["9".repeat(20), null],
  ])("parses %j as %j", (text, cents) => {
    expect(parseMoneyInput(text)).toBe(cents);
  });

  it.each([
    ["1a2.3.45", "12.34"],
    ["5.", "5."],
    ["..5", ".5"],
    ["-3", "3"],
  ])("sanitises %j to %j", (text, clean) => {
    expect(sanitizeDecimalInput(text, 2)).toBe(clean);
  });

  it("formats cents in the language's locale", () => {
    expect(formatCents(123456, "en-US")).toBe("$1,234.56");
    expect(formatCents(-500, "en-US")).toBe("-$5.00");
  });
});
