import { createLogger, type LogContext, type Logger } from "@lumenfold/workspace-core";
import { MutationCache, QueryCache, QueryClient, type QueryKey } from "@tanstack/react-query";

import { ApiError, RESPONSE_CONTRACT_MISMATCH } from "./errors";

/** How long a read stays fresh unless the screen sets its own freshness. */
export const DEFAULT_STALE_TIME_MS = 60_000;

const COMPONENT = /^[A-Za-z][A-Za-z0-9_-]{0,63}$/;
const ERROR_CODE = /^[A-Z0-9_]{1,64}$/;
const REQUEST_ID = /^[A-Za-z0-9._:-]{1,128}$/;

/** Whether a failed read earns its one retry: client errors only for 408 and 429. */
export function isRetryableRead(error: unknown): boolean {
  if (error instanceof ApiError && error.status >= 400 && error.status <= 499) {
    return error.status === 408 || error.status === 429;
  }
  return true;
}

function isAbort(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

/** The log record of a failed read or write; the service's own texts stay out of it. */
export function failureLogContext(
  action: "api-query" | "api-mutation",
  key: QueryKey | undefined,
  error: unknown,
): { level: "warn" | "error"; context: LogContext } {
  const context: LogContext = { action };
  const family = key?.[0];
  if (typeof family === "string" && COMPONENT.test(family)) context.component = family;
  context.errorName = error instanceof Error ? error.name : "unknown";
  let level: "warn" | "error" = "warn";
  if (error instanceof ApiError) {
    context.httpStatus = error.status;
    if (ERROR_CODE.test(error.code)) context.errorCode = error.code;
    if (error.requestId !== undefined && REQUEST_ID.test(error.requestId)) context.requestId = error.requestId;
    if (error.code === RESPONSE_CONTRACT_MISMATCH || error.status >= 500) level = "error";
  }
  context.online = typeof navigator === "undefined" ? true : navigator.onLine;
  if (!(error instanceof ApiError) || error.code === RESPONSE_CONTRACT_MISMATCH) context.error = error;
  return { level, context };
}

function logFailure(logger: Logger, action: "api-query" | "api-mutation", key: QueryKey | undefined, error: unknown) {
  if (isAbort(error)) return;
  const { level, context } = failureLogContext(action, key, error);
  logger[level](action === "api-query" ? "API query failed" : "API mutation failed", context);
}

/** The page's one data cache, with the application's freshness, retry and logging rules. */
export function createAppQueryClient(logger: Logger = createLogger("api-client")): QueryClient {
  return new QueryClient({
    queryCache: new QueryCache({
      onError: (error, query) => logFailure(logger, "api-query", query.queryKey, error),
    }),
    mutationCache: new MutationCache({
      onError: (error, _variables, _context, mutation) =>
        logFailure(logger, "api-mutation", mutation.options.mutationKey, error),
    }),
    defaultOptions: {
      queries: {
        staleTime: DEFAULT_STALE_TIME_MS,
        networkMode: "always",
        refetchOnWindowFocus: true,
        refetchOnMount: true,
        retry: (failureCount, error) => failureCount < 1 && isRetryableRead(error),
      },
      mutations: { networkMode: "always", retry: false },
    },
  });
}
