// The service's address suggestions, fetched through the data cache.
import { dataEnvelope, type ApiClient } from "@lumenfold/api-client";
import { addressSuggestionSchema, type AddressSuggestion, type FetchSuggestions } from "@lumenfold/workspace-ui";
import type { QueryClient } from "@tanstack/react-query";
import { z } from "zod";

const suggestionsResponseSchema = dataEnvelope(z.object({ suggestions: z.array(addressSuggestionSchema) }));

export const SUGGESTIONS_FRESH_MS = 300_000;
export const SUGGESTIONS_KEPT_MS = 600_000;

export interface SuggestionOptions {
  limit?: number;
  biasPostalCode?: string;
  kind?: "address" | "school";
}

/** The first five characters of a trimmed ZIP code, when they are five digits. */
export function zipBias(zip: string | null | undefined): string | undefined {
  const five = (zip ?? "").trim().slice(0, 5);
  return /^\d{5}$/.test(five) ? five : undefined;
}

export function suggestionsKey(query: string, options: SuggestionOptions = {}) {
  return ["address", "suggestions", query, options.biasPostalCode ?? "none", options.kind ?? "address"] as const;
}

export function makeSuggestionFetch(client: ApiClient, queryClient: QueryClient, options: SuggestionOptions = {}): FetchSuggestions {
  return (query: string, signal: AbortSignal): Promise<AddressSuggestion[]> =>
    queryClient.fetchQuery({
      queryKey: suggestionsKey(query, options),
      queryFn: async () => {
        const params: Record<string, string | number> = { q: query };
        if (options.limit !== undefined) params.limit = options.limit;
        if (options.biasPostalCode !== undefined) params.biasPostalCode = options.biasPostalCode;
        if (options.kind !== undefined) params.kind = options.kind;
        const answer = await client.get("/api/me/address-suggestions", suggestionsResponseSchema, { params, signal });
        return answer.data.data.suggestions;
      },
      retry: false,
      networkMode: "always",
      staleTime: SUGGESTIONS_FRESH_MS,
      gcTime: SUGGESTIONS_KEPT_MS,
    });
}
