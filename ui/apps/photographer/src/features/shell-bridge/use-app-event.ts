import { useEffect, useRef } from "react";

import { subscribeAppEvent, type Subscribe } from "./app-events";

/**
 * Subscribes while the component is mounted and `enabled`; a new handler is
 * used without subscribing again.
 */
export function useAppEvent<T>(subscribe: Subscribe<T>, handler: (payload: T) => void, enabled = true): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!enabled) return undefined;
    return subscribeAppEvent(subscribe, (payload) => latest.current(payload));
  }, [subscribe, enabled]);
}
