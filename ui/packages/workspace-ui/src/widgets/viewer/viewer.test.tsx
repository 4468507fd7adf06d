import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Lightbox } from "./lightbox";
import { LIGHTBOX_MARKER, lightboxKeyOutcome, swipeDirection } from "./lightbox-keys";
import { railKeyOutcome } from "./rail-keys";
import { ThumbnailRail } from "./thumbnail-rail";

afterEach(() => {
  cleanup();
  document.body.innerHTML = "";
});

/** Builds markup and returns the element marked `data-target`. */
function targetIn(html: string): Element {
  const host = document.createElement("div");
  host.innerHTML = html;
  document.body.append(host);
  return host.querySelector("[data-target]")!;
}

const own = `<div role="dialog" ${LIGHTBOX_MARKER}>`;
const state = {
  hasPrev: true,
  hasNext: false,
  actions: [
    { id: "keep", shortcut: "K", disabled: true },
    { id: "keep2", shortcut: "k" },
    { id: "reject", shortcut: "x" },
  ],
};

describe("lightbox keys", () => {
  it.each<[string, string, string, object]>([
    ["left with a previous photo", "ArrowLeft", `${own}<button data-target></button></div>`, { kind: "previous" }],
    ["right without a next photo", "ArrowRight", `${own}<button data-target></button></div>`, { kind: "pass" }],
    ["a shortcut ignoring case, skipping disabled actions", "K", `${own}<div data-target></div></div>`, { kind: "action", id: "keep2" }],
    ["a key that is no shortcut", "q", `${own}<div data-target></div></div>`, { kind: "pass" }],
    ["a named key that is no shortcut", "Home", `${own}<div data-target></div></div>`, { kind: "pass" }],
    ["Escape in a text field", "Escape", `${own}<input data-target></div>`, { kind: "close" }],
    ["Escape inside a menu", "Escape", `${own}<ul role="menu"><li role="menuitem" data-target></li></ul></div>`, { kind: "ignore" }],
    ["a shortcut inside a menu", "x", `${own}<ul role="menu"><li role="menuitem" data-target></li></ul></div>`, { kind: "ignore" }],
    ["a shortcut while typing", "x", `${own}<textarea data-target></textarea></div>`, { kind: "ignore" }],
    ["a shortcut in editable content", "x", `${own}<div contenteditable="true"><p data-target></p></div></div>`, { kind: "ignore" }],
    ["an arrow on a slider", "ArrowLeft", `${own}<div role="slider" data-target></div></div>`, { kind: "ignore" }],
    ["a shortcut on a checkbox", "x", `${own}<input type="checkbox" data-target></div>`, { kind: "action", id: "reject" }],
    ["any key from another dialog", "Escape", `<div role="dialog"><button data-target></button></div>`, { kind: "ignore" }],
  ])("%s", (_name, key, html, outcome) => {
    expect(lightboxKeyOutcome(key, targetIn(html), state)).toEqual(outcome);
  });

  it.each<[number, number, string | null]>([
    [-50, 0, "next"],
    [50, 10, "previous"],
    [-49, 0, null],
    [60, -70, null],
    [60, 60, null],
  ])("a touch moved by %i, %i is %s", (dx, dy, direction) => {
    expect(swipeDirection(dx, dy)).toBe(direction);
  });
});

describe("rail keys", () => {
  const rail = targetIn(`<div data-target role="toolbar"><button id="in-rail"></button></div>`);
  const outside = targetIn(`<div><button data-target></button></div>`);
  const plain = targetIn(`<div><p data-target></p></div>`);
  const field = targetIn(`<input data-target>`);

  it.each<[string, string, Element, number, object]>([
    ["down", "ArrowDown", plain, 1, { kind: "move", position: 2 }],
    ["down at the last", "ArrowDown", plain, 3, { kind: "move", position: 3 }],
    ["up at the first", "ArrowUp", plain, 0, { kind: "move", position: 0 }],
    ["Enter on the page", "Enter", plain, 2, { kind: "activate", position: 2 }],
    ["Space inside the rail", " ", rail.querySelector("#in-rail")!, 1, { kind: "activate", position: 1 }],
    ["Enter on a button elsewhere", "Enter", outside, 1, { kind: "ignore" }],
    ["down while typing", "ArrowDown", field, 1, { kind: "ignore" }],
  ])("%s", (_name, key, target, position, outcome) => {
    expect(railKeyOutcome(key, target, rail, position, 4)).toEqual(outcome);
  });
});

const labels = { dialog: "Photo", close: "Close", previous: "Previous", next: "Next" };

describe("Lightbox", () => {
  it("moves with arrows and swipes, runs shortcuts and closes on Escape", () => {
    const onPrev = vi.fn();
    const onNext = vi.fn();
    const onClose = vi.fn();
    const onKeep = vi.fn();
    const onKeyDown = vi.fn();
    render(
      <Lightbox
        open
        onClose={onClose}
        stage={<img alt="Photo 3" />}
        carousel={{ hasPrev: true, hasNext: true, onPrev, onNext, counter: "3 / 9" }}
        actions={[{ id: "keep", label: "Keep", onClick: onKeep, shortcut: "k" }]}
        footer={{ primary: "IMG_0003.CR3" }}
        onKeyDown={onKeyDown}
        labels={labels}
      />,
    );
    const dialog = screen.getByRole("dialog", { name: "Photo" });
    expect(dialog.hasAttribute(LIGHTBOX_MARKER)).toBe(true);
    fireEvent.keyDown(dialog, { key: "ArrowRight" });
    fireEvent.keyDown(dialog, { key: "K" });
    fireEvent.keyDown(dialog, { key: "Home" });
    expect(onNext).toHaveBeenCalledTimes(1);
    expect(onKeep).toHaveBeenCalledTimes(1);
    expect(onKeyDown).toHaveBeenCalledTimes(1);
    const stage = screen.getByAltText("Photo 3").parentElement!;
    fireEvent.touchStart(stage, { touches: [{ clientX: 200, clientY: 100 }] });
    fireEvent.touchEnd(stage, { changedTouches: [{ clientX: 120, clientY: 110 }] });
    fireEvent.touchStart(stage, { touches: [{ clientX: 100, clientY: 100 }] });
    fireEvent.touchCancel(stage);
    fireEvent.touchEnd(stage, { changedTouches: [{ clientX: 300, clientY: 100 }] });
    expect(onNext).toHaveBeenCalledTimes(2);
    expect(onPrev).not.toHaveBeenCalled();
    expect(screen.getByTestId("lightbox-footer").textContent).toContain("3 / 9");
    fireEvent.keyDown(dialog, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("ThumbnailRail", () => {
  function Rail({ onActivate }: { onActivate: (id: string) => void }) {
    const [active, setActive] = useState("b");
    return (
      <>
        <ThumbnailRail
          items={["a", "b", "c"]}
          activeId={active}
          getId={(id) => id}
          onActivate={onActivate}
          ariaLabel="Photos"
          renderItem={(id, { isActive, tabIndex }) => (
            <span data-testid={`item-${id}`} tabIndex={tabIndex} data-active={isActive} />
          )}
        />
        <button type="button" onClick={() => setActive("c")}>
          Show c
        </button>
      </>
    );
  }

  it("starts at the active item, moves by arrows, follows the active item and activates by Enter", () => {
    const onActivate = vi.fn();
    render(<Rail onActivate={onActivate} />);
    const tabbable = () => ["a", "b", "c"].filter((id) => screen.getByTestId(`item-${id}`).tabIndex === 0);
    expect(tabbable()).toEqual(["b"]);
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowUp" }));
    });
    expect(tabbable()).toEqual(["a"]);
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    });
    expect(onActivate).toHaveBeenCalledWith("a");
    fireEvent.click(screen.getByRole("button", { name: "Show c" }));
    expect(tabbable()).toEqual(["c"]);
  });
});
