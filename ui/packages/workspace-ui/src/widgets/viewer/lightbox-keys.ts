// What a key press means to an open photo viewer.
import { isInsideListOrMenu, isInsideOtherDialog, isInsideWidget, isTextEntry } from "./focus-context";

export const LIGHTBOX_MARKER = "data-lightbox-dialog";
/** The least horizontal travel, in CSS pixels, that counts as a swipe. */
export const SWIPE_MIN_PX = 50;

export interface ShortcutAction {
  id: string;
  shortcut?: string;
  disabled?: boolean;
}

export type LightboxKeyOutcome =
  | { kind: "close" }
  | { kind: "previous" }
  | { kind: "next" }
  | { kind: "action"; id: string }
  | { kind: "ignore" }
  | { kind: "pass" };

export interface LightboxKeyState {
  hasPrev: boolean;
  hasNext: boolean;
  actions: readonly ShortcutAction[];
}

export function lightboxKeyOutcome(key: string, target: EventTarget | null, state: LightboxKeyState): LightboxKeyOutcome {
  if (isInsideOtherDialog(target, LIGHTBOX_MARKER)) return { kind: "ignore" };
  if (key === "Escape") return isInsideListOrMenu(target) ? { kind: "ignore" } : { kind: "close" };
  if (isTextEntry(target) || isInsideWidget(target)) return { kind: "ignore" };
  if (key === "ArrowLeft") return state.hasPrev ? { kind: "previous" } : { kind: "pass" };
  if (key === "ArrowRight") return state.hasNext ? { kind: "next" } : { kind: "pass" };
  if ([...key].length === 1) {
    const wanted = key.toLowerCase();
    const action = state.actions.find((a) => a.disabled !== true && a.shortcut !== undefined && a.shortcut.toLowerCase() === wanted);
    if (action !== undefined) return { kind: "action", id: action.id };
  }
  return { kind: "pass" };
}

/** "next" for a leftward swipe, "previous" for a rightward one, null when the touch was no swipe. */
export function swipeDirection(dx: number, dy: number): "next" | "previous" | null {
  if (Math.abs(dx) < SWIPE_MIN_PX || Math.abs(dx) <= Math.abs(dy)) return null;
  return dx < 0 ? "next" : "previous";
}
