// The identity stand-in's user pool: one pool and one client, shared by the
// stand-in itself, the fixed sessions of the tests and the local build.
// Plain constants only: the local build's script reads them from this file.
export const STANDIN_POOL_ID = "us-east-1_standin";
export const STANDIN_CLIENT_ID = "standin-client";

const base64Url = (text: string) =>
  btoa(String.fromCharCode(...new TextEncoder().encode(text)))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");

function payloadOf(token: string): Record<string, unknown> | null {
  const parts = token.split(".");
  if (parts.length !== 3 || parts[1] === "") return null;
  try {
    const bytes = Uint8Array.from(atob(parts[1].replace(/-/g, "+").replace(/_/g, "/")), (c) => c.charCodeAt(0));
    const payload: unknown = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    return typeof payload === "object" && payload !== null && !Array.isArray(payload) ? (payload as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** An unsigned JWT (alg "none") of an ASCII payload: the stand-in pool's token form. */
export function unsignedJwt(payload: Record<string, unknown>): string {
  return `${base64Url(JSON.stringify({ alg: "none", typ: "JWT" }))}.${base64Url(JSON.stringify(payload))}.`;
}

/**
 * The account an ID token of the stand-in pool names: its subject and its
 * e-mail address (empty when it has none); null for any other bearer.
 */
export function standinIdTokenAccount(token: string, nowS: number = Date.now() / 1000): { sub: string; email: string } | null {
  if (!isStandinIdToken(token, nowS)) return null;
  const payload = payloadOf(token) ?? {};
  return { sub: String(payload.sub), email: typeof payload.email === "string" ? payload.email : "" };
}

/**
 * Whether a bearer is an unexpired ID token of the stand-in pool's client, as
 * the identity stand-in issues them (the service's own check, without the
 * signature the stand-in never makes).
 */
export function isStandinIdToken(token: string, nowS: number = Date.now() / 1000): boolean {
  const payload = payloadOf(token);
  if (payload === null) return false;
  return (
    payload.token_use === "id" &&
    payload.aud === STANDIN_CLIENT_ID &&
    typeof payload.iss === "string" &&
    payload.iss.endsWith(`/${STANDIN_POOL_ID}`) &&
    typeof payload.sub === "string" &&
    payload.sub !== "" &&
    typeof payload.exp === "number" &&
    payload.exp > nowS
  );
}
