// How many times a plain-browser Google sign-in restarted after account
// linking, kept for the tab in session storage.
export const LINK_RETRY_KEY = "lumenfold.oauth.link-retry";

/** The counter; null when the stored value is not all digits or the store fails. Absent counts as 0. */
export function readLinkRetryCount(): number | null {
  try {
    const value = window.sessionStorage.getItem(LINK_RETRY_KEY);
    if (value === null) return 0;
    return /^\d{1,9}$/.test(value) ? Number(value) : null;
  } catch {
    return null;
  }
}

/** Writes the counter and reads it back; false when the store did not keep it. */
export function writeLinkRetryCount(count: number): boolean {
  try {
    window.sessionStorage.setItem(LINK_RETRY_KEY, String(count));
    return readLinkRetryCount() === count;
  } catch {
    return false;
  }
}

export function clearLinkRetryCount(): void {
  try {
    window.sessionStorage.removeItem(LINK_RETRY_KEY);
  } catch {
    // Unavailable storage holds nothing to clear.
  }
}
