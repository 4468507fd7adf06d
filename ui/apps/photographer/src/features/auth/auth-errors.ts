// Errors of the sign-in adapter. Their messages are fixed texts: no token,
// address or code of the identity service is ever put into one.

export type AuthAdapterErrorCode = "MagicLinkRejected" | "MagicLinkProtocolError" | "NotAuthorizedException";

export class AuthAdapterError extends Error {
  readonly code: AuthAdapterErrorCode;

  constructor(message: string, code: AuthAdapterErrorCode) {
    super(message);
    this.name = "AuthAdapterError";
    this.code = code;
  }
}

/** The error's name when it has one (errors of the identity client carry theirs). */
export function errorName(error: unknown): string | undefined {
  if (typeof error !== "object" || error === null) return undefined;
  const name = (error as { name?: unknown }).name;
  return typeof name === "string" ? name : undefined;
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return typeof error === "string" ? error : "";
}

/** A refused answer of the identity service, whichever layer raised it. */
export function isNotAuthorized(error: unknown): boolean {
  if (error instanceof AuthAdapterError) return error.code === "NotAuthorizedException";
  return errorName(error) === "NotAuthorizedException";
}

/** The identity client's refusal to sign in while someone already is. */
export function isAlreadySignedIn(error: unknown): boolean {
  return errorName(error) === "UserAlreadyAuthenticatedException";
}
