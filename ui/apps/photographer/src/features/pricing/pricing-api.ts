// The service calls of the pricing screen and their cache keys.
import { apiPath, type ApiClient } from "@lumenfold/api-client";

import {
  labCatalogResponseSchema,
  labCatalogRowResponseSchema,
  productListResponseSchema,
  productResponseSchema,
  type HouseProduct,
  type LabCatalog,
  type LabCatalogRow,
  type LabItemUpdateBody,
  type ProductUpdateBody,
} from "./pricing-record";

export const pricingKeys = {
  labCatalog: ["lab-catalog", "mine"] as const,
  products: ["products", "list", "mine"] as const,
};

export async function fetchLabCatalog(client: ApiClient, signal?: AbortSignal): Promise<LabCatalog> {
  return (await client.get("/api/lab-catalog", labCatalogResponseSchema, { signal })).data.data;
}

export async function updateLabItem(client: ApiClient, itemId: string, body: LabItemUpdateBody): Promise<LabCatalogRow> {
  return (await client.patch(apiPath`/api/lab-catalog/${itemId}`, labCatalogRowResponseSchema, body)).data.data;
}

export async function fetchProducts(client: ApiClient, signal?: AbortSignal): Promise<HouseProduct[]> {
  return (await client.get("/api/products", productListResponseSchema, { signal })).data.data;
}

export async function updateProduct(client: ApiClient, productId: string, body: ProductUpdateBody): Promise<HouseProduct> {
  return (await client.patch(apiPath`/api/products/${productId}`, productResponseSchema, body)).data.data;
}
