// Values kept in the web view's storage outlive the code that wrote them: a
// value read back is checked, and one that no longer fits is removed.
import type { ZodType } from "zod";

/**
 * The stored JSON value under `key` when it passes `schema`; null when the
 * storage cannot be reached, nothing is stored, or the stored value is not
 * JSON or fails the schema (such a value is removed).
 */
export function readValidatedStorage<T>(getStorage: () => Storage, key: string, schema: ZodType<T>): T | null {
  let storage: Storage;
  let raw: string | null;
  try {
    storage = getStorage();
    raw = storage.getItem(key);
  } catch {
    return null;
  }
  if (raw === null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    removeQuietly(storage, key);
    return null;
  }
  const checked = schema.safeParse(parsed);
  if (checked.success) return checked.data;
  removeQuietly(storage, key);
  return null;
}

function removeQuietly(storage: Storage, key: string): void {
  try {
    storage.removeItem(key);
  } catch {
    // A storage that cannot remove will be asked again next time.
  }
}
