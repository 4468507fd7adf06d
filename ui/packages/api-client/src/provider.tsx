import { createContext, useContext, useMemo, type ReactNode } from "react";

import { createApiClient, type ApiClient } from "./client";

const ApiClientContext = createContext<ApiClient | null>(null);

export interface ApiClientProviderProps {
  /** The service's base (`apiBaseUrlForWebview`). */
  baseUrl: string;
  /** The signed-in user's token operation; absent when nobody is signed in. */
  getToken?: () => Promise<string | null | undefined>;
  /** The signed-in user's id: a new user gets a new client. */
  userId?: string | null;
  children: ReactNode;
}

/** Offers the client bound to the signed-in user to every screen below. */
export function ApiClientProvider({ baseUrl, getToken, userId, children }: ApiClientProviderProps) {
  const client = useMemo(
    () => createApiClient({ baseUrl, getToken }),
    // The user is part of the identity of the client even when the token
    // operation stays the same object.
    [baseUrl, getToken, userId],
  );
  return <ApiClientContext.Provider value={client}>{children}</ApiClientContext.Provider>;
}

/** The service client of the signed-in user. */
export function useApiClient(): ApiClient {
  const client = useContext(ApiClientContext);
  if (client === null) {
    throw new Error(
      "useApiClient must be used inside <ApiClientProvider>. Wrap the application's root with " +
        "ApiClientProvider from the API-client package (@lumenfold/api-client).",
    );
  }
  return client;
}
