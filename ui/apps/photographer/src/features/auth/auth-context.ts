// The sign-in session as the rest of the interface sees it. `AuthProvider`
// fills this context; the session guard, the API client's token source and
// the sign-in screens read it through `useAuth`.
import { createContext, useContext } from "react";

export type MagicLinkPurpose = "photographer-login" | "photographer-signup";

export interface AuthUser {
  /** The ID token's `sub`; never empty. */
  userId: string;
  /** Never blank. */
  email: string;
  /** From the claim "cognito:groups"; empty when absent. */
  groups: string[];
  /** Every text claim whose name begins "custom:"; absent when there is none. */
  attributes?: Record<string, string>;
}

/** The Google button's answer when someone is already signed in. */
export type GoogleSignInOutcome = "started" | "already-signed-in";

export interface AuthContextValue {
  isAuthenticated: boolean;
  isLoading: boolean;
  user: AuthUser | null;
  sessionRestoreFailed: boolean;
  signOut(): Promise<void>;
  /** The ID token for the service's bearer, or null without a session. */
  getToken(): Promise<string | null>;
  /** Joins a restore that is running, else starts one; answers whether a user exists. */
  retrySessionRestore(): Promise<boolean>;
  requestMagicLink?(email: string, purpose: MagicLinkPurpose): Promise<void>;
  signInWithMagicLink?(email: string, token: string, purpose: MagicLinkPurpose): Promise<AuthUser>;
  signInWithGoogle?(): Promise<GoogleSignInOutcome | void>;
}

export const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (value === null) throw new Error("useAuth must be used within an AuthProvider");
  return value;
}
