// The page's inline start-up script leaves a hand-over object for the entry
// module: the prerendered root's manifest and a queue of callbacks that wait
// until the application has started.
interface Handover {
  queue: Array<() => void>;
  hydrated: boolean;
  streamEnded: boolean;
  state?: unknown;
  cleanup?: () => void;
}

declare global {
  interface Window {
    __LF_PAGE_HANDOVER__?: Handover;
  }
}

/** Marks the application as started and runs what waited for it. */
export function completePageHandover(): void {
  const handover = window.__LF_PAGE_HANDOVER__;
  if (handover === undefined) return;
  handover.hydrated = true;
  for (const callback of handover.queue.splice(0)) callback();
  if (handover.streamEnded) handover.cleanup?.();
}
