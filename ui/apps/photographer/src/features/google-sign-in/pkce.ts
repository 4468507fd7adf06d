// Proof key for the authorization-code flow: a random state and verifier,
// and the S256 challenge of the verifier.

export function randomHex(bytes: number, random: (buffer: Uint8Array) => void = (b) => crypto.getRandomValues(b)): string {
  const buffer = new Uint8Array(bytes);
  random(buffer);
  return Array.from(buffer, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function base64Url(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** SHA-256 of the verifier's UTF-8 text, Base64url without padding. */
export async function codeChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}
