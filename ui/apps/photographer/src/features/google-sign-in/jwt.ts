// Reads a JSON web token's payload without checking its signature: the
// token came straight from the hosted token endpoint over TLS.

function base64UrlDecode(segment: string): string {
  const padded = segment.replace(/-/g, "+").replace(/_/g, "/").padEnd(Math.ceil(segment.length / 4) * 4, "=");
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

export function decodeJwtPayload(token: string): Record<string, unknown> {
  const segment = token.split(".")[1];
  if (segment === undefined || segment === "") throw new Error("Malformed JWT: missing payload segment");
  let payload: unknown;
  try {
    payload = JSON.parse(base64UrlDecode(segment));
  } catch {
    throw new Error("Malformed JWT: payload is not an object");
  }
  if (typeof payload !== "object" || payload === null || Array.isArray(payload)) throw new Error("Malformed JWT: payload is not an object");
  return payload as Record<string, unknown>;
}
