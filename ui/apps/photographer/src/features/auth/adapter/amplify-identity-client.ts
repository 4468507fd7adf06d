// The identity client bound to aws-amplify (auth only). Tokens stay in the
// client's own store in the web view's local storage; nothing here logs them.
import { Amplify } from "aws-amplify";
import {
  confirmSignIn,
  fetchAuthSession,
  getCurrentUser,
  signIn,
  signInWithRedirect,
  signOut,
} from "aws-amplify/auth";
import { Hub } from "aws-amplify/utils";

import type { HostedTokens, IdentityClient, SignInStep } from "./identity-client";

// The client's token-store layout: "<prefix>.<clientId>.LastAuthUser" and
// "<prefix>.<clientId>.<user>.<entry>".
const KEY_PREFIX = "CognitoIdentityServiceProvider";
const SESSION_ENTRIES = ["idToken", "accessToken", "refreshToken", "clockDrift"] as const;

function toStep(result: { isSignedIn: boolean; nextStep: { signInStep: string; additionalInfo?: unknown } }): SignInStep {
  const info = result.nextStep.additionalInfo;
  return {
    isSignedIn: result.isSignedIn,
    challengeParameters:
      result.nextStep.signInStep === "CONFIRM_SIGN_IN_WITH_CUSTOM_CHALLENGE" && typeof info === "object" && info !== null
        ? (info as Record<string, unknown>)
        : undefined,
  };
}

function clientId(): string {
  const id = Amplify.getConfig().Auth?.Cognito?.userPoolClientId;
  if (id === undefined || id === "") throw new Error("The identity client is not configured");
  return id;
}

// A build without a user pool never configures the client; asking it for the
// current user is then the client's own configuration fault, which means
// nobody can be signed in.
function assertConfigured(): void {
  const cognito = Amplify.getConfig().Auth?.Cognito;
  if (cognito?.userPoolId) return;
  const error = new Error("Auth UserPool not configured.");
  error.name = "AuthUserPoolException";
  throw error;
}

export function createAmplifyIdentityClient(storage: () => Storage = () => window.localStorage): IdentityClient {
  return {
    async startCustomSignIn(username) {
      return toStep(await signIn({ username, options: { authFlowType: "CUSTOM_WITHOUT_SRP" } }));
    },
    async answerChallenge(response, clientMetadata) {
      return toStep(await confirmSignIn({ challengeResponse: response, options: clientMetadata ? { clientMetadata } : undefined }));
    },
    async currentUser() {
      assertConfigured();
      const user = await getCurrentUser();
      return { username: user.username };
    },
    async idTokenClaims() {
      const session = await fetchAuthSession();
      const payload = session.tokens?.idToken?.payload;
      return payload === undefined ? null : (payload as Record<string, unknown>);
    },
    async idToken() {
      const session = await fetchAuthSession();
      return session.tokens?.idToken?.toString() ?? null;
    },
    async signOut() {
      await signOut();
    },
    async redirectSignIn(provider) {
      await signInWithRedirect({ provider });
    },
    storeSession(username: string, tokens: HostedTokens) {
      const base = `${KEY_PREFIX}.${clientId()}`;
      const store = storage();
      store.setItem(`${base}.LastAuthUser`, username);
      store.setItem(`${base}.${username}.idToken`, tokens.idToken);
      store.setItem(`${base}.${username}.accessToken`, tokens.accessToken);
      store.setItem(`${base}.${username}.refreshToken`, tokens.refreshToken);
      store.setItem(`${base}.${username}.clockDrift`, "0");
    },
    removeSession(username: string) {
      const base = `${KEY_PREFIX}.${clientId()}`;
      const store = storage();
      store.removeItem(`${base}.LastAuthUser`);
      for (const entry of SESSION_ENTRIES) store.removeItem(`${base}.${username}.${entry}`);
    },
    listen(listener) {
      return Hub.listen("auth", ({ payload }) => {
        const event = payload.event;
        if (event === "signedIn" || event === "signInWithRedirect" || event === "signInWithRedirect_failure") listener(event);
      });
    },
  };
}
