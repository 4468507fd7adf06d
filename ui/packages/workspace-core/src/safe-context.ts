// Turning whatever a logger call is given into a plain JSON object that is
// bounded in size, free of cycles, and carries no secrets or e-mail
// addresses, before the console, the bus or the shipper sees it.
import { redactEmails, redactText } from "./redact";

export type SafeValue = null | boolean | number | string | SafeValue[] | { [key: string]: SafeValue };
export type SafeContext = { [key: string]: SafeValue };

const MAX_KEYS = 1_000;
const MAX_ITEMS = 1_000;
const MAX_DEPTH = 64;
const MAX_VALUES = 10_000;
const MAX_CAUSE_DEPTH = 3;

const ERROR_NAME = /^\$?[A-Z][A-Za-z0-9]{0,63}$/;
const REQUEST_ID = /^[A-Za-z0-9._:-]{1,128}$/;
const CODE_FORMS = [
  /^[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)*$/, // UPPER_SNAKE_CASE
  /^[a-z][a-z0-9]*(?:[-_][a-z0-9]+)*(?::[a-z][a-z0-9]*(?:[-_][a-z0-9]+)*)?$/, // words-joined, optional ":part"
  /^[A-Z][a-z0-9]+(?:[A-Z][a-z0-9]*)*$/, // PascalCase
  /^(?:[1-4]\d\d|5\d\d)\.\d\d$/, // a status and a sub-status
];
const SENSITIVE = [
  "email", "password", "pwd", "token", "magiclink", "authorization", "bearer", "apikey", "secret", "ssn", "dob",
  "dateofbirth", "birthday", "birthdate", "phone",
];

/** The name an error is shipped under: a plain identifier, else "Error". */
export function safeErrorName(name: unknown): string {
  return typeof name === "string" && ERROR_NAME.test(name) ? name : "Error";
}

/** An error code in one of the accepted shapes, else undefined. */
export function safeErrorCode(value: unknown): string | number | undefined {
  if (typeof value === "number") {
    return Number.isFinite(value) && CODE_FORMS.some((form) => form.test(String(value))) ? value : undefined;
  }
  if (typeof value !== "string" || value.length > 64) return undefined;
  return CODE_FORMS.some((form) => form.test(value)) ? value : undefined;
}

export function safeRequestId(value: unknown): string | undefined {
  return typeof value === "string" && REQUEST_ID.test(value) ? value : undefined;
}

/** Whether a key names a secret or a personal datum (identifiers, hashes and counts of them pass). */
export function isSensitiveKey(key: string): boolean {
  const lower = key.toLowerCase();
  if (lower.endsWith("hash") || lower.endsWith("id") || lower.endsWith("count")) return false;
  return SENSITIVE.some((word) => lower.includes(word));
}

function read(object: object, key: PropertyKey): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: (object as Record<PropertyKey, unknown>)[key] };
  } catch {
    return { ok: false };
  }
}

/** A property's value, or undefined when reading it throws. */
function field(object: object, key: PropertyKey): unknown {
  const entry = read(object, key);
  return entry.ok ? entry.value : undefined;
}

function isPlainObject(value: object): boolean {
  const proto = Object.getPrototypeOf(value);
  return proto === null || proto === Object.prototype;
}

function messageOf(error: Error): string {
  const message = read(error, "message");
  return message.ok && typeof message.value === "string" ? message.value : "";
}

/** Cuts the text before redacting, so a long text is never passed through unredacted. */
function redactBounded(text: string): string {
  return redactText(text.length > 20_000 ? text.slice(0, 20_000) : text);
}

function redactedStack(error: Error, name: string): string | undefined {
  const stack = read(error, "stack");
  if (!stack.ok || typeof stack.value !== "string") return undefined;
  const text = stack.value;
  const message = messageOf(error);
  const header = message === "" ? name : `${name}: ${message}`;
  if (text.startsWith(`${header}\n`) || text === header) {
    const redactedHeader = message === "" ? name : `${name}: ${redactBounded(message)}`;
    return redactedHeader + text.slice(header.length);
  }
  const frame = text.search(/\n\s*at |\n[^\n]*@/);
  if (frame === -1) return redactBounded(text);
  return redactBounded(text.slice(0, frame)) + text.slice(frame);
}

class Serializer {
  private budget = MAX_VALUES;
  private readonly seen = new Set<object>();

  constructor(private readonly withStacks: boolean) {}

  private spend(cost: number): boolean {
    if (cost > this.budget) return false;
    this.budget -= cost;
    return true;
  }

  value(value: unknown, depth: number, causeDepth = 0): SafeValue {
    if (value === null || value === undefined) return this.spend(1) ? null : "[Truncated]";
    switch (typeof value) {
      case "string":
        return this.spend(1 + Math.floor(value.length / 1024)) ? value : "[Truncated]";
      case "number":
      case "boolean":
        return this.spend(1) ? (typeof value === "number" && !Number.isFinite(value) ? String(value) : value) : "[Truncated]";
      case "bigint":
        return this.spend(1) ? value.toString() : "[Truncated]";
      case "function":
      case "symbol":
        return this.spend(1) ? "[Opaque]" : "[Truncated]";
    }
    const object = value as object;
    if (!this.spend(1)) return "[Truncated]";
    if (depth >= MAX_DEPTH) return "[MaxDepth]";
    if (this.seen.has(object)) return "[Circular]";
    if (object instanceof Date) return Number.isNaN(object.getTime()) ? "Invalid Date" : object.toISOString();
    this.seen.add(object);
    try {
      if (object instanceof Error) return this.error(object, depth, causeDepth);
      if (Array.isArray(object)) return this.array(object, depth);
      if (!isPlainObject(object)) return "[Opaque]";
      return this.object(object, depth, false);
    } finally {
      this.seen.delete(object);
    }
  }

  private array(items: unknown[], depth: number): SafeValue[] {
    const out: SafeValue[] = [];
    const length = Math.min(items.length, MAX_ITEMS);
    for (let i = 0; i < length; i++) {
      if (this.budget <= 0) {
        out.push("[Truncated]");
        return out;
      }
      const item = read(items, i);
      out.push(item.ok ? this.value(item.value, depth + 1) : "[Unreadable]");
    }
    if (items.length > MAX_ITEMS) out.push("[Truncated]");
    return out;
  }

  object(object: object, depth: number, topLevel: boolean): SafeContext {
    const out: SafeContext = {};
    let keys: string[];
    try {
      keys = Object.keys(object);
    } catch {
      return { logContext: "[Unreadable]" };
    }
    let truncated = keys.length > MAX_KEYS;
    keys = keys.slice(0, MAX_KEYS);
    const entries: Array<[string, { ok: true; value: unknown } | { ok: false }]> = keys.map((k) => [k, read(object, k)]);
    if (topLevel) {
      // "error" and plain values first: a limit then cuts nested objects.
      const rank = ([key, entry]: (typeof entries)[number]) =>
        key === "error" ? 0 : !entry.ok || typeof entry.value !== "object" || entry.value === null ? 1 : 2;
      entries.sort((a, b) => rank(a) - rank(b));
    }
    for (const [key, entry] of entries) {
      if (this.budget <= 0) {
        truncated = true;
        break;
      }
      if (!entry.ok) {
        out[key] = "[Unreadable]";
        continue;
      }
      if (topLevel && key === "error" && entry.value instanceof Error && !this.seen.has(entry.value)) {
        this.seen.add(entry.value);
        Object.assign(out, this.flatError(entry.value, depth));
        this.seen.delete(entry.value);
        continue;
      }
      out[key] = this.value(entry.value, depth + 1);
    }
    if (truncated) out["[Truncated]"] = true;
    return out;
  }

  private errorFields(error: Error) {
    const status = field(error, "status");
    return {
      name: safeErrorName(field(error, "name")),
      message: redactBounded(messageOf(error)),
      code: safeErrorCode(field(error, "code")),
      status: typeof status === "number" && Number.isFinite(status) ? status : undefined,
      requestId: safeRequestId(field(error, "requestId")),
      cause: field(error, "cause"),
    };
  }

  private flatError(error: Error, depth: number): SafeContext {
    const fields = this.errorFields(error);
    const out: SafeContext = { error: fields.message, errorName: fields.name };
    if (this.withStacks) {
      const stack = redactedStack(error, fields.name);
      if (stack !== undefined) out.stack = stack;
    }
    if (fields.code !== undefined) out.errorCode = fields.code;
    if (fields.status !== undefined) out.httpStatus = fields.status;
    if (fields.requestId !== undefined) out.requestId = fields.requestId;
    if (fields.cause !== undefined) out.errorCause = this.value(fields.cause, depth + 1, 1);
    this.spend(4);
    return out;
  }

  private error(error: Error, depth: number, causeDepth: number): SafeContext {
    const fields = this.errorFields(error);
    const out: SafeContext = { name: fields.name, message: fields.message };
    if (this.withStacks) {
      const stack = redactedStack(error, fields.name);
      if (stack !== undefined) out.stack = stack;
    }
    if (fields.code !== undefined) out.code = fields.code;
    if (fields.status !== undefined) out.status = fields.status;
    if (fields.requestId !== undefined) out.requestId = fields.requestId;
    if (fields.cause !== undefined && causeDepth < MAX_CAUSE_DEPTH) {
      out.cause = this.value(fields.cause, depth + 1, causeDepth + 1);
    }
    return out;
  }
}

function scrub(value: SafeValue): SafeValue {
  if (typeof value === "string") return value.includes("@") ? redactEmails(value) : value;
  if (Array.isArray(value)) return value.map(scrub);
  if (value !== null && typeof value === "object") {
    const out: SafeContext = {};
    for (const [key, inner] of Object.entries(value)) {
      const safeKey = scrub(key) as string;
      out[safeKey] = isSensitiveKey(key) ? "[REDACTED]" : scrub(inner);
    }
    return out;
  }
  return value;
}

/** A value (not a context) made safe the same way, for a thrown value or an error's cause. */
export function safeValue(value: unknown, withStacks = false): SafeValue {
  try {
    return scrub(new Serializer(withStacks).value(value, 0));
  } catch {
    return "[Unreadable]";
  }
}

/** The context of a logger call as a safe plain object. */
export function makeSafeContext(context: unknown, withStacks: boolean): SafeContext {
  if (context === undefined || context === null) return {};
  try {
    if (typeof context !== "object" || Array.isArray(context)) return { logContext: "[Unreadable]" };
    return scrub(new Serializer(withStacks).object(context, 0, true)) as SafeContext;
  } catch {
    return { logContext: "[Unreadable]" };
  }
}
