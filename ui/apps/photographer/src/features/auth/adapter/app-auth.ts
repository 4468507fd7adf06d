// The application's one identity client and adapter: aws-amplify underneath,
// the desktop Google flow inside the shell when it can be formed.
import type { RuntimeConfig } from "@lumenfold/runtime-config";

import { createDesktopGoogleOAuth, desktopRedirectUri, type DesktopGoogleOAuth } from "../../google-sign-in/desktop-oauth";
import { pendingStore } from "../../google-sign-in/pending-store";
import { inShell } from "../../shell-bridge/shell";
import { openExternal } from "../../shell-bridge/window-facilities";
import { createAmplifyIdentityClient } from "./amplify-identity-client";
import { createAuthAdapter, type AuthAdapter } from "./auth-adapter";
import { hostedOrigin } from "./configure-identity";
import type { IdentityClient } from "./identity-client";

let identity: IdentityClient | undefined;

export function appIdentityClient(): IdentityClient {
  identity ??= createAmplifyIdentityClient();
  return identity;
}

/** The desktop Google flow, or null outside the shell or without a hosted domain or a usable service address. */
export function desktopGoogleOAuthFor(config: RuntimeConfig): DesktopGoogleOAuth | null {
  if (!inShell() || config.auth.photographerPoolDomain === "") return null;
  const redirectUri = desktopRedirectUri(config.apiBaseUrlForWebview);
  if (redirectUri === null) return null;
  return createDesktopGoogleOAuth(
    { hostedOrigin: hostedOrigin(config), clientId: config.auth.photographerPoolClientId, redirectUri },
    { store: pendingStore(), identity: appIdentityClient(), openExternal },
  );
}

export function createAppAuthAdapter(config: RuntimeConfig): AuthAdapter {
  const desktop = desktopGoogleOAuthFor(config);
  // Without a hosted domain there is nowhere to send a Google sign-in.
  const google = config.auth.photographerPoolDomain !== "";
  return createAuthAdapter(appIdentityClient(), {
    google,
    ...(desktop === null ? {} : { signInWithGoogle: () => desktop.start() }),
  });
}
