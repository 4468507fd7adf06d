// What a key press means to the thumbnail rail.
import { isInside, isInteractive, isTextEntry } from "./focus-context";

export type RailKeyOutcome = { kind: "move"; position: number } | { kind: "activate"; position: number } | { kind: "ignore" };

export function railKeyOutcome(key: string, target: EventTarget | null, rail: Element | null, position: number, count: number): RailKeyOutcome {
  if (count === 0 || isTextEntry(target)) return { kind: "ignore" };
  if (key === "ArrowDown") return { kind: "move", position: Math.min(position + 1, count - 1) };
  if (key === "ArrowUp") return { kind: "move", position: Math.max(position - 1, 0) };
  if (key === "Enter" || key === " ") {
    // A focused control elsewhere keeps its own Enter and Space.
    if (isInteractive(target) && !isInside(target, rail)) return { kind: "ignore" };
    return { kind: "activate", position };
  }
  return { kind: "ignore" };
}
