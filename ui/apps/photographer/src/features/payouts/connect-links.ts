// The provider's one-time onboarding and dashboard addresses: asked of the
// service on demand, opened in the system browser, kept nowhere.
import { useApiClient, type ApiClient } from "@lumenfold/api-client";
import { createLogger } from "@lumenfold/workspace-core";
import { useMutation } from "@tanstack/react-query";

import { openExternal } from "../shell-bridge/window-facilities";
import { providerLinkResponseSchema } from "./connect-record";

const log = createLogger("payouts");

export const ONBOARDING_LINK_PATH = "/api/connect/onboarding-link";
export const LOGIN_LINK_PATH = "/api/connect/login-link";

/** Only https addresses go to the system browser: another scheme could open a local file or an application. */
export function isProviderAddress(url: string): boolean {
  try {
    return new URL(url).protocol === "https:";
  } catch {
    return false;
  }
}

/**
 * Asks the service for a link and opens it. Rejects when the service fails,
 * when the address is not https (nothing is opened) or when the shell
 * refuses to open it. The address itself is a one-time credential: it is
 * neither returned nor logged.
 */
export async function openProviderLink(client: ApiClient, path: string): Promise<void> {
  const answer = await client.post(path, providerLinkResponseSchema, {});
  const { url } = answer.data.data;
  if (!isProviderAddress(url)) {
    log.warn("Refused a provider address that is not https", { path });
    throw new Error("The provider address is not https");
  }
  await openExternal(url);
}

function useProviderLink(path: string, name: string) {
  const client = useApiClient();
  return useMutation({
    mutationKey: ["connect", name],
    mutationFn: () => openProviderLink(client, path),
  });
}

/** Fetches and opens a link that starts or continues the provider's onboarding. */
export function useConnectOnboardingLink() {
  return useProviderLink(ONBOARDING_LINK_PATH, "onboarding-link");
}

/** Fetches and opens a link to the provider's dashboard of the account. */
export function useConnectLoginLink() {
  return useProviderLink(LOGIN_LINK_PATH, "login-link");
}
