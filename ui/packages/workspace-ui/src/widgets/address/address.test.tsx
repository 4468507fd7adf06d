import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AddressFields, type AddressFieldsLabels } from "./address-fields";
import { addressToFormValue, applySuggestion, EMPTY_ADDRESS, validateAddress, type AddressFormValue, type AddressSuggestion } from "./address-value";
import { US_STATES } from "./us-states";
import { useSuggestions, type FetchSuggestions } from "./use-suggestions";

const HOME: AddressFormValue = { street1: "12 Elm St", street2: "", city: "Springfield", state: "IL", postalCode: "62701" };

describe("validateAddress", () => {
  it.each<[string, Partial<AddressFormValue>, Record<string, string> | null]>([
    ["a complete address", {}, null],
    ["a ZIP+4 code", { postalCode: "62701-1234" }, null],
    ["the state in lower case", { state: "il" }, null],
    ["all fields empty", EMPTY_ADDRESS, { street1: "required", city: "required", state: "required", postalCode: "required" }],
    ["blank fields", { street1: "  ", city: " " }, { street1: "required", city: "required" }],
    ["an unknown state", { state: "XX" }, { state: "invalid" }],
    ["a territory outside the 51", { state: "PR" }, { state: "invalid" }],
    ["five digits, hyphen, three digits", { postalCode: "62701-123" }, { postalCode: "invalid" }],
    ["four digits", { postalCode: "6270" }, { postalCode: "invalid" }],
  ])("%s", (_name, change, errors) => {
    const result = validateAddress({ ...HOME, ...change });
    if (errors === null) expect(result.success).toBe(true);
    else expect(result).toEqual({ success: false, errors });
  });

  it("trims, upper-cases the state, leaves a blank street2 out and passes the position through", () => {
    const result = validateAddress({ ...HOME, street1: " 12 Elm St ", street2: "   ", state: " il ", latitude: 39.8, longitude: -89.6, countryCode: "US" });
    expect(result).toEqual({
      success: true,
      address: { street1: "12 Elm St", city: "Springfield", state: "IL", postalCode: "62701", latitude: 39.8, longitude: -89.6, countryCode: "US" },
    });
    expect(Object.keys((result as { address: object }).address)).not.toContain("street2");
  });

  it("round-trips a stored address through the form value", () => {
    const stored = { street1: "1 Main", street2: "Suite 4", city: "Austin", state: "TX", postalCode: "73301", latitude: 30.2 };
    expect(validateAddress(addressToFormValue(stored))).toEqual({ success: true, address: stored });
    expect(addressToFormValue(null)).toEqual(EMPTY_ADDRESS);
  });

  it("lists the 51 states ordered by code", () => {
    expect(US_STATES).toHaveLength(51);
    const codes = US_STATES.map((s) => s.code);
    expect(codes).toEqual([...codes].sort());
    expect(US_STATES.find((s) => s.code === "DC")?.name).toBe("District of Columbia");
  });
});

describe("applySuggestion", () => {
  const suggestion = (street2?: string): AddressSuggestion => ({
    id: "s1",
    label: "500 Oak Ave",
    address: { street1: "500 Oak Ave", street2, city: "Dallas", state: "TX", postalCode: "75201", latitude: 32.7 },
  });

  it("keeps the typed street2 unless the suggestion has one, and replaces the position", () => {
    const typed = { ...HOME, street2: "Apt 2", longitude: 10, countryCode: "US" };
    expect(applySuggestion(typed, suggestion())).toEqual({ street1: "500 Oak Ave", street2: "Apt 2", city: "Dallas", state: "TX", postalCode: "75201", latitude: 32.7 });
    expect(applySuggestion(typed, suggestion("Floor 3")).street2).toBe("Floor 3");
  });
});

describe("useSuggestions", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const flush = async (ms: number) => {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });
  };

  it("never looks up fewer than three characters and debounces to the latest text", async () => {
    const fetch = vi.fn<FetchSuggestions>().mockResolvedValue([]);
    const { rerender, result } = renderHook(({ q }) => useSuggestions(q, fetch), { initialProps: { q: "12" } });
    await flush(1_000);
    expect(fetch).not.toHaveBeenCalled();
    rerender({ q: "12 E" });
    await flush(200);
    rerender({ q: "12 Elm" });
    await flush(300);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(fetch.mock.calls[0]![0]).toBe("12 Elm");
    expect(result.current).toMatchObject({ loading: false, settledQuery: "12 Elm", failedQuery: null });
  });

  it("drops the result of a superseded lookup", async () => {
    let resolveFirst: (value: AddressSuggestion[]) => void = () => {};
    const fetch = vi
      .fn<FetchSuggestions>()
      .mockImplementationOnce(() => new Promise((resolve) => (resolveFirst = resolve)))
      .mockResolvedValueOnce([{ id: "b", label: "B", address: { street1: "B", city: "c", state: "TX", postalCode: "" } }]);
    const { rerender, result } = renderHook(({ q }) => useSuggestions(q, fetch), { initialProps: { q: "first" } });
    await flush(300);
    expect(result.current.loading).toBe(true);
    rerender({ q: "second" });
    await flush(300);
    resolveFirst([{ id: "a", label: "A", address: { street1: "A", city: "c", state: "TX", postalCode: "" } }]);
    await flush(0);
    expect(result.current.suggestions.map((s) => s.id)).toEqual(["b"]);
    expect(result.current.settledQuery).toBe("second");
  });

  it("times out after 8 s, aborting the request", async () => {
    let signal: AbortSignal | undefined;
    const fetch = vi.fn<FetchSuggestions>((_text, s) => {
      signal = s;
      return new Promise(() => {});
    });
    const { result } = renderHook(() => useSuggestions("12 Elm", fetch));
    await flush(300 + 7_999);
    expect(result.current.loading).toBe(true);
    await flush(1);
    expect(signal?.aborted).toBe(true);
    expect(result.current).toMatchObject({ loading: false, failedQuery: "12 Elm", settledQuery: "12 Elm", unavailable: false });
  });

  it("marks suggestions unavailable after three distinct failures, ignoring case and blanks, until one succeeds", async () => {
    const fetch = vi.fn<FetchSuggestions>().mockRejectedValue(new Error("down"));
    const { rerender, result } = renderHook(({ q, f }) => useSuggestions(q, f), { initialProps: { q: "Oak St", f: fetch } });
    for (const q of ["oak st", " OAK ST ", "Oak St"]) {
      rerender({ q, f: fetch });
      await flush(300);
    }
    expect(result.current.unavailable).toBe(false);
    for (const q of ["Elm Rd", "Pine Ave"]) {
      rerender({ q, f: fetch });
      await flush(300);
    }
    expect(result.current.unavailable).toBe(true);
    // Too short to look up: nothing changes the flag.
    rerender({ q: "ab", f: fetch });
    await flush(300);
    expect(result.current.unavailable).toBe(true);
    const working = vi.fn<FetchSuggestions>().mockResolvedValue([]);
    rerender({ q: "Birch Ln", f: working });
    await flush(300);
    expect(result.current).toMatchObject({ unavailable: false, failedQuery: null, settledQuery: "Birch Ln" });
  });

  it("takes a result that is not a list as no suggestions", async () => {
    const fetch = vi.fn<FetchSuggestions>().mockResolvedValue({ nope: true } as unknown as AddressSuggestion[]);
    const { result } = renderHook(() => useSuggestions("12 Elm", fetch));
    await flush(300);
    expect(result.current.suggestions).toEqual([]);
  });
});

describe("AddressFields", () => {
  afterEach(cleanup);
  const labels: AddressFieldsLabels = {
    street1: "Street",
    street2: "Line 2",
    city: "City",
    state: "State",
    postalCode: "ZIP",
    searchPlaceholder: "Search",
    searchHint: "Start typing",
    noMatches: "No matches",
    suggestionsUnavailable: "Suggestions unavailable",
    statePlaceholder: "Choose",
    requiredError: "Required",
    stateError: "Bad state",
    postalCodeError: "Bad ZIP",
  };

  it("commits the validated address when a field is left, and shows errors only when asked", () => {
    const onCommit = vi.fn();
    const { rerender } = render(<AddressFields value={{ ...HOME, postalCode: "1234" }} onChange={() => {}} onCommit={onCommit} labels={labels} idPrefix="a" />);
    expect(screen.queryByText("Bad ZIP")).toBeNull();
    fireEvent.blur(screen.getByLabelText("City"));
    expect(onCommit).not.toHaveBeenCalled();
    rerender(<AddressFields value={{ ...HOME, postalCode: "1234", city: "" }} onChange={() => {}} onCommit={onCommit} labels={labels} idPrefix="a" showErrors />);
    expect(screen.getByText("Bad ZIP")).toBeTruthy();
    expect(screen.getByText("Required")).toBeTruthy();
    rerender(<AddressFields value={HOME} onChange={() => {}} onCommit={onCommit} labels={labels} idPrefix="a" />);
    fireEvent.blur(screen.getByLabelText("ZIP"));
    expect(onCommit).toHaveBeenCalledWith({ street1: "12 Elm St", city: "Springfield", state: "IL", postalCode: "62701" });
    expect(document.getElementById("a-postal-code")).not.toBeNull();
  });
});
