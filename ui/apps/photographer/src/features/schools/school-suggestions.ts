// Place suggestions for the school screens: schools or addresses near the
// photographer's business postal code.
import { dataEnvelope, useApiClient, type ApiClient } from "@lumenfold/api-client";
import { addressSuggestionSchema, type AddressSuggestion } from "@lumenfold/workspace-ui";
import { useCallback } from "react";
import { z } from "zod";

import { useProfile } from "../profile/use-profile";

const suggestionsResponse = dataEnvelope(z.array(addressSuggestionSchema));

export type SuggestionKind = "school" | "address";

/** The first five characters of the business postal code, when they are five digits. */
export function postalBias(postalCode: string | undefined): string | undefined {
  const head = (postalCode ?? "").slice(0, 5);
  return /^\d{5}$/.test(head) ? head : undefined;
}

export async function fetchPlaceSuggestions(
  client: ApiClient,
  text: string,
  kind: SuggestionKind,
  bias: string | undefined,
  signal: AbortSignal,
): Promise<AddressSuggestion[]> {
  const params: Record<string, string> = { q: text, kind };
  if (bias !== undefined) params.biasPostalCode = bias;
  return (await client.get("/api/me/address-suggestions", suggestionsResponse, { params, signal })).data.data;
}

/** A suggestion fetcher of the given kind, biased by the business postal code. */
export function usePlaceSuggestions(kind: SuggestionKind) {
  const client = useApiClient();
  const bias = postalBias(useProfile().data?.businessAddress?.postalCode);
  return useCallback((text: string, signal: AbortSignal) => fetchPlaceSuggestions(client, text, kind, bias, signal), [client, kind, bias]);
}
