// The hosted token endpoint: an authorization code and its verifier for the
// three tokens. Error texts carry the status and OAuth error name only.

export type HostedUiPkceErrorCode = "token-exchange-rejected" | "malformed-token-response";

export class HostedUiPkceError extends Error {
  readonly code: HostedUiPkceErrorCode;
  readonly httpStatus?: number;
  readonly oauthErrorName?: string;

  constructor(message: string, code: HostedUiPkceErrorCode, details: { httpStatus?: number; oauthErrorName?: string } = {}) {
    super(message);
    this.name = "HostedUiPkceError";
    this.code = code;
    if (details.httpStatus !== undefined) this.httpStatus = details.httpStatus;
    if (details.oauthErrorName !== undefined) this.oauthErrorName = details.oauthErrorName;
  }
}

export interface TokenSet {
  idToken: string;
  accessToken: string;
  refreshToken: string;
}

export interface ExchangeRequest {
  /** "https://" + hosted domain (http for the local stand-in). */
  hostedOrigin: string;
  clientId: string;
  redirectUri: string;
  code: string;
  verifier: string;
}

const OAUTH_ERROR_NAME = /^[a-z_]{1,64}$/;

function oauthErrorName(body: string): string | undefined {
  try {
    const parsed: unknown = JSON.parse(body);
    if (typeof parsed !== "object" || parsed === null) return undefined;
    const error = (parsed as { error?: unknown }).error;
    return typeof error === "string" && OAUTH_ERROR_NAME.test(error) ? error : undefined;
  } catch {
    return undefined;
  }
}

const nonEmptyText = (value: unknown): value is string => typeof value === "string" && value !== "";

export async function exchangeCode(request: ExchangeRequest, fetchImpl: typeof fetch = fetch): Promise<TokenSet> {
  const body = new URLSearchParams({
    grant_type: "authorization_code",
    client_id: request.clientId,
    redirect_uri: request.redirectUri,
    code: request.code,
    code_verifier: request.verifier,
  });
  const response = await fetchImpl(`${request.hostedOrigin}/oauth2/token`, {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: body.toString(),
  });
  if (!response.ok) {
    const text = await response.text().catch(() => "");
    const name = oauthErrorName(text);
    const message = `Token exchange failed (HTTP ${response.status})${name === undefined ? "" : `: ${name}`}`;
    throw new HostedUiPkceError(message, "token-exchange-rejected", { httpStatus: response.status, oauthErrorName: name });
  }
  let parsed: unknown;
  try {
    parsed = JSON.parse(await response.text());
  } catch {
    throw new HostedUiPkceError("Malformed token response", "malformed-token-response");
  }
  const p = (typeof parsed === "object" && parsed !== null ? parsed : {}) as Record<string, unknown>;
  if (!nonEmptyText(p.id_token) || !nonEmptyText(p.access_token) || !nonEmptyText(p.refresh_token)) {
    throw new HostedUiPkceError("Malformed token response", "malformed-token-response");
  }
  return { idToken: p.id_token, accessToken: p.access_token, refreshToken: p.refresh_token };
}
