// A bus record in the form the service's client-log endpoints take: only
// warnings, errors and fatal records; redacted texts cut to the service's
// limits; a context of identifier-like fields only.
import type { LogRecord } from "./logger";
import { MAX_REDACTED_LENGTH, redactText } from "./redact";
import { safeErrorCode } from "./safe-context";
import { sanitizeStack } from "./stack";

/** The context keys a shipped record may carry (and the batcher's repeat count). */
export const SHIPPED_CONTEXT_KEYS = [
  "route", "component", "action", "httpStatus", "httpMethod", "errorName", "errorCode", "errorMessage",
  "retryCount", "durationMs", "engagementId", "galleryId", "orderId", "photographerId", "schoolId",
  "requestId", "buildId", "locale", "online", "viewport",
] as const;

export type ShippedContextValue = string | number | boolean | null;

export interface ShippedRecord {
  level: "warn" | "error" | "fatal";
  tag: string;
  message: string;
  stack?: string;
  context?: Record<string, ShippedContextValue>;
  occurredAt: string;
}

const MAX_MESSAGE = 2_000;
const MAX_STACK = 8_000;
const MAX_CONTEXT_TEXT = 500;
const MAX_ERROR_MESSAGE = 200;
const SHIPPED_ERROR_NAME = /^\$?[A-Z][A-Za-z0-9]{0,63}$/;
const IDENTIFIER = /^[A-Za-z0-9_.$-][A-Za-z0-9_.$:/\\-]*$/;
const OTHER_KEYS = SHIPPED_CONTEXT_KEYS.filter((k) => k !== "errorName" && k !== "errorCode" && k !== "errorMessage");

const cut = (text: string, length: number) => (text.length > length ? text.slice(0, length) : text);

/**
 * Redacts a text and then cuts it to `limit`. The text is first cut to what
 * redaction scans, so no text escapes it by length, and the cut to the
 * record's limit comes last, so that neither a cut leaves half an address
 * unredacted nor a replacement pushes the text past the limit.
 */
export function redactWithin(text: string, limit: number): string {
  return cut(redactText(cut(text, MAX_REDACTED_LENGTH)), limit);
}

function withoutQuery(url: string): string {
  const end = url.search(/[?#]/);
  return end === -1 ? url : url.slice(0, end);
}

function errorObject(context: Record<string, unknown>): Record<string, unknown> | undefined {
  const error = context.error;
  return typeof error === "object" && error !== null && !Array.isArray(error) ? (error as Record<string, unknown>) : undefined;
}

function shippedErrorName(context: Record<string, unknown>): string | undefined {
  const given = context.errorName;
  let name: unknown;
  if (given !== undefined && (given === null || typeof given !== "object")) name = given;
  else if (errorObject(context) !== undefined) name = errorObject(context)!.name;
  else if (context.error === undefined) return undefined;
  return typeof name === "string" && SHIPPED_ERROR_NAME.test(name) && /(?:Error|Exception)$/.test(name) ? name : "Error";
}

function shippedErrorMessage(context: Record<string, unknown>): string | undefined {
  const raw = typeof context.error === "string" ? context.error : errorObject(context)?.message;
  if (typeof raw !== "string") return undefined;
  let text = cut(raw, MAX_REDACTED_LENGTH);
  text = text.replace(/https?:\/\/[^\s"'<>]*/gi, (url) => withoutQuery(url));
  text = text.replace(/Bearer\s+[^\s"']+/g, "Bearer [redacted]");
  text = redactText(text).replace(/\s+/g, " ").trim();
  text = cut(text, MAX_ERROR_MESSAGE).trim();
  return text === "" ? undefined : text;
}

function shippedContext(context: Record<string, unknown>): Record<string, ShippedContextValue> | undefined {
  const out: Record<string, ShippedContextValue> = {};
  const errorName = shippedErrorName(context);
  if (errorName !== undefined) out.errorName = errorName;
  const code = safeErrorCode(context.errorCode ?? errorObject(context)?.code);
  if (code !== undefined) out.errorCode = code;
  if (!(errorName === "ApiError" && code !== "RESPONSE_CONTRACT_MISMATCH")) {
    const message = shippedErrorMessage(context);
    if (message !== undefined) out.errorMessage = message;
  }
  for (const key of [...OTHER_KEYS, "repeatCount"]) {
    const value = context[key];
    if (value === null || typeof value === "boolean" || (typeof value === "number" && Number.isFinite(value))) {
      out[key] = value;
    } else if (typeof value === "string") {
      if (key === "route") {
        out.route = cut(withoutQuery(value), MAX_CONTEXT_TEXT);
        continue;
      }
      const text = cut(value, MAX_CONTEXT_TEXT);
      if (IDENTIFIER.test(text) && !text.includes(":/") && !text.includes(":\\") && redactText(text) === text) {
        out[key] = text;
      }
    }
  }
  return Object.keys(out).length > 0 ? out : undefined;
}

/** The shipped form of a bus record, or undefined for records below warn. */
export function buildShippedRecord(record: LogRecord): ShippedRecord | undefined {
  if (record.level !== "warn" && record.level !== "error" && record.level !== "fatal") return undefined;
  const context = record.context as Record<string, unknown>;
  const trimmed = typeof record.message === "string" ? record.message.trim() : "";
  const shipped: ShippedRecord = {
    level: record.level,
    tag: cut(record.tag, 64) || "unknown",
    message: redactWithin(trimmed === "" ? "unknown error" : trimmed, MAX_MESSAGE),
    occurredAt: record.timestamp,
  };
  if (typeof context.stack === "string") {
    let stack = context.stack;
    const name = context.errorName;
    const error = context.error;
    if (typeof name === "string" && typeof error === "string" && stack.startsWith(`${name}: ${error}`)) {
      stack = stack.slice(`${name}: ${error}`.length);
    }
    const frames = sanitizeStack(stack, typeof error === "string" ? error : undefined);
    const text = frames === undefined ? "" : redactWithin(frames, MAX_STACK);
    if (text !== "") shipped.stack = text;
  }
  const shippedCtx = shippedContext(context);
  if (shippedCtx !== undefined) shipped.context = shippedCtx;
  return shipped;
}
