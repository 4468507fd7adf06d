// The part of the identity client the sign-in code uses. The application binds
// it to aws-amplify (amplify-identity-client.ts); tests bind it to fakes.

export interface SignInStep {
  isSignedIn: boolean;
  /** The challenge's extra parameters, when the next step is a custom challenge. */
  challengeParameters?: Record<string, unknown>;
}

export interface HostedTokens {
  idToken: string;
  accessToken: string;
  refreshToken: string;
}

export interface IdentityClient {
  /** Custom sign-in without a password verifier, user name = e-mail address. */
  startCustomSignIn(username: string): Promise<SignInStep>;
  answerChallenge(response: string, clientMetadata?: Record<string, string>): Promise<SignInStep>;
  /** Fails when nobody is signed in. */
  currentUser(): Promise<{ username: string }>;
  /** The claims of the current session's ID token, or null without one. */
  idTokenClaims(): Promise<Record<string, unknown> | null>;
  /** The ID token text of the current session, or null. */
  idToken(): Promise<string | null>;
  signOut(): Promise<void>;
  /** The client's own redirect sign-in (plain browser only). */
  redirectSignIn(provider: "Google"): Promise<void>;
  /** Writes a session for `username` into the client's token store (user, three tokens, clock drift). */
  storeSession(username: string, tokens: HostedTokens): void;
  /** Removes what `storeSession` wrote. */
  removeSession(username: string): void;
  /** Follows the client's sign-in announcements; returns the function that stops following. */
  listen(listener: (event: "signedIn" | "signInWithRedirect" | "signInWithRedirect_failure") => void): () => void;
}

/** Names of identity-client failures that only mean "nobody is signed in". */
export const NO_USER_ERROR_NAMES: ReadonlySet<string> = new Set([
  "UserUnAuthenticatedException",
  "NotAuthorizedException",
  "TokenRevokedException",
  "UserNotFoundException",
  "PasswordResetRequiredException",
  "UserNotConfirmedException",
  "RefreshTokenReuseException",
  "AuthUserPoolException",
]);
