// The suggestion fetch as a stable callback for the address and place fields.
import { useApiClient } from "@lumenfold/api-client";
import type { FetchSuggestions } from "@lumenfold/workspace-ui";
import { useQueryClient } from "@tanstack/react-query";
import { useMemo } from "react";

import { makeSuggestionFetch, zipBias, type SuggestionOptions } from "./address-suggestions";
import { useProfile } from "./use-profile";

export function useSuggestionFetch(options: SuggestionOptions = {}): FetchSuggestions {
  const client = useApiClient();
  const queryClient = useQueryClient();
  const { limit, biasPostalCode, kind } = options;
  return useMemo(
    () => makeSuggestionFetch(client, queryClient, { limit, biasPostalCode, kind }),
    [client, queryClient, limit, biasPostalCode, kind],
  );
}

/** Suggestions biased toward the photographer's business ZIP code, when it has one. */
export function useBiasedSuggestionFetch(kind?: SuggestionOptions["kind"]): FetchSuggestions {
  const bias = zipBias(useProfile().data?.businessAddress?.postalCode);
  return useSuggestionFetch({ biasPostalCode: bias, kind });
}
