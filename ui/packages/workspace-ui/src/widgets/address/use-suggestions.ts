// Debounced address lookups that never block typing: a slow or failing
// lookup is dropped, and repeated distinct failures mark suggestions as
// unavailable until one succeeds.
import { useEffect, useRef, useState } from "react";

import type { AddressSuggestion } from "./address-value";

export type FetchSuggestions = (text: string, signal: AbortSignal) => Promise<AddressSuggestion[]>;

export const SUGGESTION_DEBOUNCE_MS = 300;
export const SUGGESTION_TIMEOUT_MS = 8_000;
export const SUGGESTION_MIN_CHARS = 3;
/** Distinct failed queries after which suggestions count as unavailable. */
export const SUGGESTION_FAILURE_LIMIT = 3;
export const SUGGESTION_TIMEOUT_MESSAGE = "Address suggestion lookup timed out";

export interface SuggestionsState {
  suggestions: AddressSuggestion[];
  loading: boolean;
  unavailable: boolean;
  settledQuery: string | null;
  failedQuery: string | null;
}

const IDLE = { suggestions: [] as AddressSuggestion[], loading: false, settledQuery: null, failedQuery: null };

function withTimeout<T>(work: Promise<T>, controller: AbortController): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      controller.abort();
      reject(new Error(SUGGESTION_TIMEOUT_MESSAGE));
    }, SUGGESTION_TIMEOUT_MS);
    work.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error instanceof Error ? error : new Error(String(error)));
      },
    );
  });
}

export function useSuggestions(query: string, fetchSuggestions: FetchSuggestions | undefined): SuggestionsState {
  const [state, setState] = useState<SuggestionsState>({ ...IDLE, unavailable: false });
  const failed = useRef(new Set<string>());

  useEffect(() => {
    const text = query.trim();
    if (fetchSuggestions === undefined || text.length < SUGGESTION_MIN_CHARS) {
      setState((previous) => ({ ...IDLE, unavailable: previous.unavailable }));
      return undefined;
    }
    const controller = new AbortController();
    let current = true;
    const timer = setTimeout(() => {
      setState((previous) => ({ ...previous, loading: true }));
      let lookup: Promise<AddressSuggestion[]>;
      try {
        lookup = fetchSuggestions(text, controller.signal);
      } catch (error) {
        lookup = Promise.reject(error instanceof Error ? error : new Error(String(error)));
      }
      withTimeout(lookup, controller).then(
        (result) => {
          if (!current) return;
          failed.current.clear();
          setState({
            suggestions: Array.isArray(result) ? result : [],
            loading: false,
            unavailable: false,
            settledQuery: text,
            failedQuery: null,
          });
        },
        () => {
          if (!current) return;
          failed.current.add(text.toLowerCase());
          const unavailable = failed.current.size >= SUGGESTION_FAILURE_LIMIT;
          setState((previous) => ({
            suggestions: [],
            loading: false,
            unavailable: unavailable || previous.unavailable,
            settledQuery: text,
            failedQuery: text,
          }));
        },
      );
    }, SUGGESTION_DEBOUNCE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
      controller.abort();
    };
  }, [query, fetchSuggestions]);

  return state;
}
