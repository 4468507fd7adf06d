import { act, renderHook } from "@testing-library/react";
import type { KeyboardEvent } from "react";
import { describe, expect, it, vi } from "vitest";

import { useCommitEditor, type CommitEditorRules } from "./use-commit-editor";

interface Deferred {
  resolve(): void;
  reject(error: unknown): void;
}

/** An editor of whole numbers from 0 to 50 with a floor of 5, its saves held until the test settles them. */
function setup(initial: number) {
  const saves: Array<{ value: number } & Deferred> = [];
  const save = vi.fn(
    (value: number) =>
      new Promise<void>((resolve, reject) => {
        saves.push({ value, resolve, reject });
      }),
  );
  const rules = (stored: number): CommitEditorRules<string, number> => ({
    stored,
    draftOf: String,
    read: (text) => (/^\d+$/.test(text.trim()) && Number(text) <= 50 ? { ok: true, value: Number(text) } : { ok: false, error: "whole number" }),
    same: (a, b) => a === b,
    check: (value) => (value < 5 ? "below floor" : null),
    save,
    keptFailure: (error) => (error === "floor" ? "service floor" : null),
  });
  const view = renderHook(({ stored }) => useCommitEditor(rules(stored)), { initialProps: { stored: initial } });
  const key = (name: string) => {
    const event = { key: name, preventDefault: vi.fn() } as unknown as KeyboardEvent;
    act(() => view.result.current.onKeyDown(event));
    return event;
  };
  const type = (text: string) => act(() => view.result.current.change(text));
  const settle = async (index: number, outcome: "ok" | unknown) => {
    await act(async () => {
      if (outcome === "ok") saves[index]!.resolve();
      else saves[index]!.reject(outcome);
    });
  };
  return { view, saves, save, key, type, settle };
}

describe("the commit-to-save rules", () => {
  it("Enter commits with its default suppressed; the stored value or bad text never reaches the service; typing clears the error", () => {
    const { view, save, key, type } = setup(10);
    expect(key("Enter").preventDefault).toHaveBeenCalled();
    expect(save).not.toHaveBeenCalled();
    type("12.5");
    key("Enter");
    expect(view.result.current.error).toBe("whole number");
    type("3");
    expect(view.result.current.error).toBeNull();
    key("Enter");
    expect(view.result.current.error).toBe("below floor");
    type("10");
    key("Enter");
    expect(view.result.current.error).toBeNull();
    expect(save).not.toHaveBeenCalled();
    type("20");
    key("Enter");
    expect(save).toHaveBeenCalledWith(20);
    expect(view.result.current.saving).toBe(true);
  });

  it("Escape puts the stored value back and clears the error", () => {
    const { view, key, type } = setup(10);
    type("99");
    key("Enter");
    expect(view.result.current.error).toBe("whole number");
    key("Escape");
    expect(view.result.current).toMatchObject({ draft: "10", error: null });
  });

  it("leaving commits unless a save runs; the running save's value only clears the error", async () => {
    const { view, save, key, type, settle } = setup(10);
    type("20");
    act(() => view.result.current.onBlur());
    expect(save).toHaveBeenCalledTimes(1);
    act(() => view.result.current.onBlur());
    key("Enter");
    expect(save).toHaveBeenCalledTimes(1);
    type("30");
    act(() => view.result.current.onBlur());
    expect(save).toHaveBeenCalledTimes(1);
    key("Enter");
    expect(save).toHaveBeenLastCalledWith(30);
    await settle(0, "ok");
    await settle(1, "ok");
    expect(view.result.current).toMatchObject({ saving: false, error: null });
  });

  it("a choice may skip the floor", () => {
    const { view, save } = setup(10);
    act(() => view.result.current.commit("2", { skipCheck: true }));
    expect(save).toHaveBeenCalledWith(2);
  });

  it("a refusal the editor explains keeps the edit through the rollback of an optimistic update", async () => {
    const { view, key, type, settle } = setup(10);
    type("20");
    key("Enter");
    view.rerender({ stored: 20 });
    await settle(0, "floor");
    view.rerender({ stored: 10 });
    expect(view.result.current).toMatchObject({ draft: "20", error: "service floor", saving: false });
  });

  it("any other failure returns to the value before the save, even before the rollback shows", async () => {
    const { view, key, type, settle } = setup(10);
    type("20");
    key("Enter");
    view.rerender({ stored: 20 });
    await settle(0, new Error("offline"));
    expect(view.result.current).toMatchObject({ draft: "10", error: null });
    view.rerender({ stored: 10 });
    expect(view.result.current.draft).toBe("10");
  });

  it("restarts from a stored value changed for another reason", () => {
    const { view, key, type } = setup(10);
    type("99");
    key("Enter");
    view.rerender({ stored: 15 });
    expect(view.result.current).toMatchObject({ draft: "15", error: null });
  });
});
