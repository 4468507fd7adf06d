// Configures the identity client once, before the first render.
import type { RuntimeConfig } from "@lumenfold/runtime-config";
import { Amplify } from "aws-amplify";

export interface IdentityPlacement {
  /** The deep-link scheme of this build ("lumenfold" or "lumenfold-qa"). */
  scheme: string;
  inShell: boolean;
  /** The page's origin, for the redirects of a plain browser. */
  pageOrigin: string;
}

const LOOPBACK_HOST = /^(127\.0\.0\.1|localhost)(:\d{1,5})?$/;

/**
 * A local build whose hosted domain is a loopback host talks to the identity
 * stand-in over plain http; every other build uses the real service over https.
 */
export function isLoopbackIdentity(config: RuntimeConfig): boolean {
  return config.appEnv === "local" && LOOPBACK_HOST.test(config.auth.photographerPoolDomain);
}

/** "https://" + the hosted domain, or its http form for the local stand-in. */
export function hostedOrigin(config: RuntimeConfig): string {
  const domain = config.auth.photographerPoolDomain;
  return `${isLoopbackIdentity(config) ? "http" : "https"}://${domain}`;
}

export function identityClientSettings(config: RuntimeConfig, placement: IdentityPlacement) {
  const { photographerPoolId, photographerPoolClientId, photographerPoolDomain } = config.auth;
  const redirectBase = placement.inShell ? `${placement.scheme}://` : `${placement.pageOrigin}/`;
  return {
    Auth: {
      Cognito: {
        userPoolId: photographerPoolId,
        userPoolClientId: photographerPoolClientId,
        ...(isLoopbackIdentity(config) ? { userPoolEndpoint: `${hostedOrigin(config)}/` } : {}),
        ...(photographerPoolDomain === ""
          ? {}
          : {
              loginWith: {
                oauth: {
                  domain: photographerPoolDomain,
                  redirectSignIn: [`${redirectBase}oauth/callback`],
                  redirectSignOut: [`${redirectBase}oauth/signed-out`],
                  responseType: "code" as const,
                  scopes: ["openid", "email", "profile"],
                },
              },
            }),
      },
    },
  };
}

let configured = false;

/** Configures the client on the first call; later calls do nothing. */
export function configureIdentityClient(config: RuntimeConfig, placement: IdentityPlacement): void {
  if (configured) return;
  configured = true;
  if (config.auth.photographerPoolId === "" || config.auth.photographerPoolClientId === "") return;
  Amplify.configure(identityClientSettings(config, placement));
}
