// Product analytics: idle without a key; with one, the client's code is
// loaded once per page and every event is scrubbed before it leaves.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";

import { scrubEvent, type AnalyticsEvent } from "./scrub";

/** The part of the analytics client the interface uses. */
export interface AnalyticsClient {
  capture(event: string, properties?: Record<string, unknown>): unknown;
  opt_in_capturing(): void;
  opt_out_capturing(): void;
  getFeatureFlag?(flag: string): unknown;
  captureException?(error: Error, properties?: Record<string, unknown>): unknown;
  /** Registers a callback for new flag values; returns the function that removes it. */
  onFeatureFlags?(callback: () => void): () => void;
}

export interface AnalyticsOptions {
  host: string;
  debug: boolean;
}

export type ClientLoader = () => Promise<{ init(key: string, options: Record<string, unknown>): AnalyticsClient | void; [k: string]: unknown }>;

const loadPosthog: ClientLoader = async () => (await import("posthog-js")).default as never;

/** The client's options: the build's host and debug mode, page views, and nothing else recorded. */
export function clientOptions(options: AnalyticsOptions, optedOut: boolean): Record<string, unknown> {
  return {
    api_host: options.host,
    debug: options.debug,
    capture_pageview: true,
    capture_pageleave: true,
    autocapture: false,
    capture_exceptions: false,
    enable_recording_console_log: false,
    disable_session_recording: true,
    save_campaign_params: false,
    save_referrer: false,
    enable_heatmaps: false,
    disable_external_dependency_loading: true,
    before_send: (event: AnalyticsEvent | null) => scrubEvent(event),
    opt_out_capturing_by_default: optedOut,
  };
}

let started: Promise<AnalyticsClient | null> | undefined;

/** Loads and starts the client once per page; null when it cannot load. */
export function startAnalytics(key: string, options: AnalyticsOptions, optedOut: boolean, load: ClientLoader = loadPosthog) {
  if (key === "") return Promise.resolve(null);
  started ??= load().then(
    (module) => (module.init(key, clientOptions(options, optedOut)) as AnalyticsClient | undefined) ?? (module as unknown as AnalyticsClient),
    () => null,
  );
  return started;
}

/** The page's client once it has loaded; null when analytics is idle or failed to load. */
export function analyticsClientOnceStarted(): Promise<AnalyticsClient | null> {
  return started ?? Promise.resolve(null);
}

export function resetAnalyticsForTests(): void {
  started = undefined;
}

interface AnalyticsContext {
  client: AnalyticsClient | null;
}

const Context = createContext<AnalyticsContext>({ client: null });

export function AnalyticsProvider({
  apiKey,
  options,
  initialOptOut,
  optedIn,
  load,
  children,
}: {
  apiKey: string;
  options: AnalyticsOptions;
  initialOptOut: boolean;
  /** The local share preference, followed while the page runs. */
  optedIn?: boolean;
  load?: ClientLoader;
  children: ReactNode;
}) {
  const [client, setClient] = useState<AnalyticsClient | null>(null);
  useEffect(() => {
    let live = true;
    void startAnalytics(apiKey, options, initialOptOut, load).then((c) => live && setClient(c));
    return () => {
      live = false;
    };
    // Started once per page: later changes of these do not restart it.
  }, []);
  useEffect(() => {
    if (client === null || optedIn === undefined) return;
    if (optedIn) client.opt_in_capturing();
    else client.opt_out_capturing();
  }, [client, optedIn]);
  const value = useMemo(() => ({ client }), [client]);
  return <Context.Provider value={value}>{children}</Context.Provider>;
}

export function useAnalytics(): { capture(event: string, properties?: Record<string, unknown>): void; client: AnalyticsClient | null } {
  const { client } = useContext(Context);
  const capture = useCallback(
    (event: string, properties?: Record<string, unknown>) => {
      client?.capture(event, properties);
    },
    [client],
  );
  return { capture, client };
}
