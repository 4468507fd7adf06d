// Web addresses as photographers type them: with or without a scheme.
import { z } from "zod";

const LEADING_SCHEMES = /^(?:\s*(?:https?:\/\/|\/\/))+/i;

/** The text without any run of leading "http://", "https://" or "//". */
export function stripUrlScheme(text: string): string {
  return text.replace(LEADING_SCHEMES, "");
}

/** "https://" and the trimmed address without its scheme; empty stays empty. */
export function normalizeWebsite(text: string): string {
  const rest = stripUrlScheme(text.trim()).trim();
  return rest === "" ? "" : `https://${rest}`;
}

export const WEBSITE_DOMAIN_MESSAGE = "Website must include a domain (e.g. facebook.com), not just a name";

/** A website: a URL whose host name has at least two non-empty labels. */
export const websiteSchema = z.string().refine((text) => {
  let url: URL;
  try {
    url = new URL(normalizeWebsite(text));
  } catch {
    return false;
  }
  const labels = url.hostname.split(".");
  return labels.length >= 2 && labels.every((label) => label !== "");
}, WEBSITE_DOMAIN_MESSAGE);

export function isValidWebsite(text: string): boolean {
  return websiteSchema.safeParse(text).success;
}
