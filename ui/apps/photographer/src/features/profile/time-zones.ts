// The IANA time zones the web view knows, with a stored one it lacks.
const FALLBACK_ZONES = ["America/New_York"];

export function supportedTimeZones(): string[] {
  try {
    const zones = typeof Intl.supportedValuesOf === "function" ? Intl.supportedValuesOf("timeZone") : [];
    return zones.length > 0 ? [...zones] : [...FALLBACK_ZONES];
  } catch {
    return [...FALLBACK_ZONES];
  }
}

/** The supported names, plus a stored one missing from them, sorted. */
export function timeZoneOptions(supported: readonly string[], stored: string | undefined): string[] {
  if (stored === undefined || stored === "" || supported.includes(stored)) return [...supported];
  return [...supported, stored].sort();
}
