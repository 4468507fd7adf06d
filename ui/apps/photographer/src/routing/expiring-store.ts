// A value kept in web storage for a limited time. Storage that refuses access
// (private modes, quotas, disabled storage) degrades to "nothing stored".

export type ExpiringStorageKind = "session" | "local";

export interface ExpiringStoreOptions {
  storage?: ExpiringStorageKind;
  /** Lifetime in milliseconds; without one the bare value is kept. */
  ttlMs?: number;
  now?: () => number;
}

export interface ExpiringStore {
  store(value: string): void;
  take(): string | undefined;
  clear(): void;
}

/** Gives the accepted value, or undefined to refuse it. */
export type StoredValueValidator = (value: string) => string | undefined;

const EXPIRY_PATTERN = /^\d{1,16}$/;

function storageOf(kind: ExpiringStorageKind): Storage {
  return kind === "local" ? window.localStorage : window.sessionStorage;
}

export function createExpiringStore(key: string, validate: StoredValueValidator, options: ExpiringStoreOptions = {}): ExpiringStore {
  const kind = options.storage ?? "session";
  const now = options.now ?? Date.now;
  const ttlMs = options.ttlMs;

  function unwrap(entry: string): string | undefined {
    if (ttlMs === undefined) return entry;
    const colon = entry.indexOf(":");
    if (colon < 0) return undefined;
    const expiry = entry.slice(0, colon);
    if (!EXPIRY_PATTERN.test(expiry)) return undefined;
    if (Number(expiry) < now()) return undefined;
    return entry.slice(colon + 1);
  }

  return {
    store(value) {
      try {
        const storage = storageOf(kind);
        const accepted = validate(value);
        if (accepted === undefined) {
          storage.removeItem(key);
          return;
        }
        storage.setItem(key, ttlMs === undefined ? accepted : `${now() + ttlMs}:${accepted}`);
      } catch {
        // Storage refused: nothing is kept.
      }
    },
    take() {
      try {
        const storage = storageOf(kind);
        const entry = storage.getItem(key);
        if (entry === null) return undefined;
        storage.removeItem(key);
        const value = unwrap(entry);
        return value === undefined ? undefined : validate(value);
      } catch {
        return undefined;
      }
    },
    clear() {
      try {
        storageOf(kind).removeItem(key);
      } catch {
        // Storage refused: there is nothing to clear.
      }
    },
  };
}
