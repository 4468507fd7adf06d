// The pricing reads and writes, with the cache refreshes each write needs.
// Profile fields (default markup, package rules, Gold perk) go through the
// profile's own optimistic update.
import { useApiClient } from "@lumenfold/api-client";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useCallback } from "react";

import type { ProfilePatch } from "../profile/profile-merge";
import { useUpdateProfile } from "../profile/use-update-profile";
import { fetchLabCatalog, fetchProducts, pricingKeys, updateLabItem, updateProduct } from "./pricing-api";
import type { PrintOverride, ProductUpdateBody } from "./pricing-record";

export function useLabCatalog() {
  const client = useApiClient();
  return useQuery({ queryKey: pricingKeys.labCatalog, queryFn: ({ signal }) => fetchLabCatalog(client, signal) });
}

export function useProducts() {
  const client = useApiClient();
  return useQuery({ queryKey: pricingKeys.products, queryFn: ({ signal }) => fetchProducts(client, signal) });
}

export function useUpdateLabItem() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ itemId, override }: { itemId: string; override: PrintOverride }) => updateLabItem(client, itemId, { override }),
    onSuccess: () => void queryClient.invalidateQueries({ queryKey: pricingKeys.labCatalog }),
  });
}

export function useUpdateProduct() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ productId, body }: { productId: string; body: ProductUpdateBody }) => updateProduct(client, productId, body),
    onSuccess: () => {
      void queryClient.invalidateQueries({ queryKey: pricingKeys.products });
      void queryClient.invalidateQueries({ queryKey: pricingKeys.labCatalog });
    },
  });
}

export type PricingProfilePatch = Pick<ProfilePatch, "defaultLabMarkupPercent" | "packagePricing" | "goldPerkPercent">;

/**
 * Saves pricing fields of the profile; the markup and the package rules
 * change the catalogue's prices, so it is read again after them.
 */
export function useUpdatePricingProfile() {
  const update = useUpdateProfile();
  const queryClient = useQueryClient();
  const { mutateAsync } = update;
  const save = useCallback(
    async (patch: PricingProfilePatch) => {
      const profile = await mutateAsync(patch);
      if (patch.defaultLabMarkupPercent !== undefined || patch.packagePricing !== undefined) {
        void queryClient.invalidateQueries({ queryKey: pricingKeys.labCatalog });
      }
      return profile;
    },
    [mutateAsync, queryClient],
  );
  return { save, isPending: update.isPending };
}
