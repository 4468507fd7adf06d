import type { z } from "zod";

import { ApiError, errorEnvelopeSchema, RESPONSE_CONTRACT_MISMATCH, type ApiIssue } from "./errors";

export type QueryParams = Record<string, string | number | boolean | null | undefined>;

export interface RequestOptions {
  params?: QueryParams;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

export interface ApiClientConfig {
  /** The service's base URL; empty means the page's own origin. */
  baseUrl: string;
  headers?: Record<string, string>;
  /** Asked anew for every request; the client keeps no token. */
  getToken?: () => Promise<string | null | undefined>;
}

export interface ApiResult<T> {
  success: true;
  data: T;
  status: number;
}

export interface ApiClient {
  get<S extends z.ZodType>(path: string, schema: S, options?: RequestOptions): Promise<ApiResult<z.output<S>>>;
  delete<S extends z.ZodType>(path: string, schema: S, options?: RequestOptions): Promise<ApiResult<z.output<S>>>;
  post<S extends z.ZodType>(path: string, schema: S, body?: unknown, options?: RequestOptions): Promise<ApiResult<z.output<S>>>;
  put<S extends z.ZodType>(path: string, schema: S, body?: unknown, options?: RequestOptions): Promise<ApiResult<z.output<S>>>;
  patch<S extends z.ZodType>(path: string, schema: S, body?: unknown, options?: RequestOptions): Promise<ApiResult<z.output<S>>>;
  /** A GET whose response comes back untouched: status unchecked, body unread. */
  fetchRaw(path: string, options?: RequestOptions): Promise<Response>;
}

/**
 * Builds a path from a template, encoding every placed value as one path
 * segment, so that an id holding "/", "?" or ".." cannot reach another path.
 */
export function apiPath(strings: TemplateStringsArray, ...values: Array<string | number>): string {
  let path = strings[0] ?? "";
  values.forEach((value, i) => {
    path += encodeURIComponent(String(value)) + (strings[i + 1] ?? "");
  });
  return path;
}

const MAX_RENDERED_PARTS = 8;
const PLAIN_KEY = /^[A-Za-z_$][A-Za-z0-9_$-]{0,63}$/;

/** Issue path parts that are texts or numbers (a symbol key carries nothing to show). */
function plainPath(path: readonly PropertyKey[]): Array<string | number> {
  return path.filter((part): part is string | number => typeof part === "string" || typeof part === "number");
}

/** "$" and up to eight parts: ["data", 0, "first name"] gives "$.data.0.*". */
export function renderIssuePath(path: readonly PropertyKey[]): string {
  const parts = plainPath(path);
  let rendered = "$";
  for (const part of parts.slice(0, MAX_RENDERED_PARTS)) {
    rendered += "." + (typeof part === "number" ? String(part) : PLAIN_KEY.test(part) ? part : "*");
  }
  if (parts.length > MAX_RENDERED_PARTS) rendered += "....";
  return rendered;
}

function contractMismatch(error: z.ZodError, status: number, requestId: string | undefined): ApiError {
  const issues = error.issues;
  const first = issues[0];
  if (first === undefined) {
    return new ApiError("Response did not match the expected contract", status, {
      code: RESPONSE_CONTRACT_MISMATCH,
      details: { issueCount: 0, issues: [] },
      requestId,
    });
  }
  const firstIssuePath = renderIssuePath(first.path);
  const shown: ApiIssue[] = issues.slice(0, 20).map((issue) => ({
    path: plainPath(issue.path),
    code: issue.code,
    message: issue.message,
  }));
  return new ApiError(`Response did not match the expected contract at ${firstIssuePath} (${first.code})`, status, {
    code: RESPONSE_CONTRACT_MISMATCH,
    details: { issueCount: issues.length, issues: shown, firstIssuePath },
    requestId,
  });
}

function pageOrigin(): string | undefined {
  return typeof window === "undefined" ? undefined : window.location.origin;
}

function appendParams(url: URL, params: QueryParams | undefined): void {
  if (params === undefined) return;
  for (const [name, value] of Object.entries(params)) {
    if (value !== undefined && value !== null) url.searchParams.set(name, String(value));
  }
}

interface Target {
  url: string;
  /** Whether the request stays on the origin the token is meant for. */
  sameOrigin: boolean;
}

function resolveTarget(baseUrl: string, path: string, params: QueryParams | undefined): Target {
  if (baseUrl === "") {
    let url = path;
    const search = new URLSearchParams();
    for (const [name, value] of Object.entries(params ?? {})) {
      if (value !== undefined && value !== null) search.append(name, String(value));
    }
    const query = search.toString();
    if (query !== "") url += `?${query}`;
    const origin = pageOrigin();
    let sameOrigin = false;
    if (origin !== undefined) {
      try {
        sameOrigin = new URL(url, window.location.href).origin === origin;
      } catch {
        sameOrigin = false;
      }
    }
    return { url, sameOrigin };
  }
  const base = new URL(baseUrl);
  const url = new URL(path, base);
  appendParams(url, params);
  return { url: url.toString(), sameOrigin: url.origin === base.origin };
}

async function withToken(
  config: ApiClientConfig,
  target: Target,
  headers: Record<string, string>,
): Promise<Record<string, string>> {
  if (config.getToken === undefined) return headers;
  const token = await config.getToken();
  if (token === undefined || token === null || token === "") return headers;
  // The photographer's token belongs to the service alone: a path that
  // resolves to another host (a presigned download, a stray absolute URL)
  // goes without it.
  if (!target.sameOrigin) return headers;
  for (const name of Object.keys(headers)) {
    if (name.toLowerCase() === "authorization") delete headers[name];
  }
  headers.Authorization = `Bearer ${token}`;
  return headers;
}

const EMPTY_BODY_STATUSES = new Set([204, 205, 304]);

async function readBody(response: Response): Promise<unknown> {
  if (EMPTY_BODY_STATUSES.has(response.status)) return {};
  const type = response.headers.get("content-type") ?? "";
  if (type.includes("application/json")) return response.json();
  return response.text();
}

/** The one HTTP client of the service's API. It neither retries nor times out. */
export function createApiClient(config: ApiClientConfig): ApiClient {
  async function request<S extends z.ZodType>(
    method: string,
    path: string,
    schema: S,
    body: unknown,
    options: RequestOptions = {},
  ): Promise<ApiResult<z.output<S>>> {
    const target = resolveTarget(config.baseUrl, path, options.params);
    const headers = await withToken(config, target, {
      "Content-Type": "application/json",
      Accept: "application/json",
      ...config.headers,
      ...options.headers,
    });
    const init: RequestInit = { method, headers };
    if (body !== undefined && method !== "GET") init.body = JSON.stringify(body);
    if (options.signal !== undefined) init.signal = options.signal;
    const response = await fetch(target.url, init);
    const payload = await readBody(response);
    const requestId = response.headers.get("x-request-id") || undefined;
    if (response.status < 200 || response.status > 299) {
      const envelope = errorEnvelopeSchema.safeParse(payload);
      if (envelope.success) {
        const { code, message, details, issues } = envelope.data.error;
        throw new ApiError(message, response.status, { code, details, issues, requestId });
      }
      throw new ApiError(`Request failed with status ${response.status}`, response.status, { requestId });
    }
    const parsed = schema.safeParse(payload);
    if (!parsed.success) throw contractMismatch(parsed.error, response.status, requestId);
    return { success: true, data: parsed.data, status: response.status };
  }

  return {
    get: (path, schema, options) => request("GET", path, schema, undefined, options),
    delete: (path, schema, options) => request("DELETE", path, schema, undefined, options),
    post: (path, schema, body, options) => request("POST", path, schema, body, options),
    put: (path, schema, body, options) => request("PUT", path, schema, body, options),
    patch: (path, schema, body, options) => request("PATCH", path, schema, body, options),
    async fetchRaw(path, options = {}) {
      const target = resolveTarget(config.baseUrl, path, options.params);
      const headers = await withToken(config, target, { ...config.headers, ...options.headers });
      const init: RequestInit = { method: "GET", headers };
      if (options.signal !== undefined) init.signal = options.signal;
      return fetch(target.url, init);
    },
  };
}
