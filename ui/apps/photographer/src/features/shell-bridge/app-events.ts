import { createLogger } from "@lumenfold/workspace-core";

import { inShell, requireShell, type Unlisten } from "./shell";

export const APP_EVENTS = {
  cullProgress: "cull-progress",
  cullCancelled: "cull-cancelled",
  cullFinished: "cull-finished",
  ingestProgress: "ingest-progress",
  modelDownloadProgress: "model-download-progress",
  galleryPublishProgress: "gallery-publish-progress",
  bridgeSendProgress: "bridge-send-progress",
  bridgeInboxEvent: "bridge-inbox-event",
  bridgeStatusEvent: "bridge-status-event",
  bucketProgress: "bucket-progress",
} as const;

export type AppEventName = (typeof APP_EVENTS)[keyof typeof APP_EVENTS];

/** Attaches a listener and resolves with the function that detaches it. */
export type Subscribe<T> = (handler: (payload: T) => void) => Promise<Unlisten>;

const log = createLogger("shell-event");
const noop: Unlisten = () => {};

/** Runs `subscribe` inside the shell; elsewhere resolves at once with a no-op. */
export function subscribeInShell(subscribe: () => Promise<Unlisten>): Promise<Unlisten> {
  return inShell() ? subscribe() : Promise.resolve(noop);
}

/** A subscribe function for one shell event that hands its payload on. */
export function shellEvent<T>(name: string): Subscribe<T> {
  return (handler) => subscribeInShell(() => requireShell().listen<T>(name, (event) => handler(event.payload)));
}

/**
 * Subscribes at once and returns `stop` synchronously. The listener attaches
 * later; a `stop` that comes first still detaches it when it arrives, and no
 * event reaches `handler` after `stop`.
 */
export function subscribeAppEvent<T>(subscribe: Subscribe<T>, handler: (payload: T) => void): () => void {
  let stopped = false;
  let detach: Unlisten | undefined;
  subscribe((payload) => {
    if (!stopped) handler(payload);
  }).then(
    (unlisten) => {
      if (stopped) unlisten();
      else detach = unlisten;
    },
    (error: unknown) => log.warn("Shell event subscription failed", { error }),
  );
  return () => {
    if (stopped) return;
    stopped = true;
    const pending = detach;
    detach = undefined;
    pending?.();
  };
}
