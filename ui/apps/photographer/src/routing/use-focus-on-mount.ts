import { useEffect, useRef } from "react";

/** A reference whose element takes the focus on the tick after mounting. */
export function useFocusOnMount<T extends HTMLElement = HTMLElement>(enabled = true) {
  const ref = useRef<T>(null);
  useEffect(() => {
    if (!enabled) return undefined;
    const timer = window.setTimeout(() => ref.current?.focus(), 0);
    return () => window.clearTimeout(timer);
  }, [enabled]);
  return ref;
}
