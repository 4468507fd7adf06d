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
  text = withoutBearerTokens(text);
  text = collapsedBlanks(redactText(text), MAX_ERROR_MESSAGE);
  return text === "" ? undefined : text;
}

/** The text with each "Bearer" followed by blanks and a credential made "Bearer [redacted]". */
function withoutBearerTokens(text: string): string {
  let out = "";
  let copied = 0;
  for (let at = text.indexOf("Bearer"); at !== -1; ) {
    let i = at + 6;
    while (i < text.length && isBlank(text.charCodeAt(i))) i++;
    const credential = i;
    while (i < text.length && !isBlank(text.charCodeAt(i)) && text[i] !== '"' && text[i] !== "'") i++;
    if (credential > at + 6 && i > credential) {
      out += text.slice(copied, at) + "Bearer [redacted]";
      copied = i;
      at = text.indexOf("Bearer", i);
    } else {
      at = text.indexOf("Bearer", at + 1);
    }
  }
  return copied === 0 ? text : out + text.slice(copied);
}

/** Whether a UTF-16 unit is a blank: white space or a line break. */
function isBlank(c: number): boolean {
  return (
    c === 32 || (c >= 9 && c <= 13) || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff
  );
}

/**
 * The text with every run of blanks made one space and the ends trimmed, cut
 * to `limit` and trimmed again. Only the head of the text that the cut keeps
 * is read.
 */
function collapsedBlanks(text: string, limit: number): string {
  let out = "";
  let i = 0;
  while (out.length < limit) {
    const blanks = i;
    while (i < text.length && isBlank(text.charCodeAt(i))) i++;
    if (i === text.length) break;
    if (i > blanks && out !== "") out += " ";
    const word = i;
    while (i < text.length && i - word < limit && !isBlank(text.charCodeAt(i))) i++;
    out += text.slice(word, i);
  }
  out = cut(out, limit);
  return out.endsWith(" ") ? out.slice(0, -1) : out;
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

/**
 * Whether `text` opens with `head` and then `tail`. Compared as cut-out
 * parts: string equality compares long texts far faster than `startsWith`.
 */
function opensWith(text: string, head: string, tail: string): boolean {
  const end = head.length + tail.length;
  return text.length >= end && text.slice(0, head.length) === head && text.slice(head.length, end) === tail;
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
    if (typeof name === "string" && typeof error === "string" && opensWith(stack, `${name}: `, error)) {
      stack = stack.slice(name.length + 2 + error.length);
    }
    const frames = sanitizeStack(stack, typeof error === "string" ? error : undefined);
    const text = frames === undefined ? "" : redactWithin(frames, MAX_STACK);
    if (text !== "") shipped.stack = text;
  }
  const shippedCtx = shippedContext(context);
  if (shippedCtx !== undefined) shipped.context = shippedCtx;
  return shipped;
}
