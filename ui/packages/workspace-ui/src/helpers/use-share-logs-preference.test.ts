import { SHARE_LOGS_KEY } from "@lumenfold/workspace-core";
import { act, renderHook } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

import { useShareLogsPreference } from "./use-share-logs-preference";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

it("starts from the stored flag and writes a change", () => {
  localStorage.setItem(SHARE_LOGS_KEY, "false");
  const { result } = renderHook(() => useShareLogsPreference());
  expect(result.current.enabled).toBe(false);
  act(() => result.current.setEnabled(true));
  expect([result.current.enabled, localStorage.getItem(SHARE_LOGS_KEY)]).toEqual([true, "true"]);
});

it("keeps the choice for the page when storage refuses it", () => {
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("quota", "QuotaExceededError");
  });
  const { result } = renderHook(() => useShareLogsPreference());
  act(() => result.current.setEnabled(false));
  expect(result.current.enabled).toBe(false);
});
