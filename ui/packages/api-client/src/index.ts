export {
  AppError,
  ApiError,
  API_ERROR_CODES,
  RESPONSE_CONTRACT_MISMATCH,
  apiErrorDetails,
  apiErrorDetailSchemas,
  apiRequestId,
  errorEnvelopeSchema,
  isApiError,
  type ApiErrorCode,
  type ApiErrorDetails,
  type ApiIssue,
  type ErrorEnvelope,
} from "./errors";
export {
  apiPath,
  createApiClient,
  renderIssuePath,
  type ApiClient,
  type ApiClientConfig,
  type ApiResult,
  type QueryParams,
  type RequestOptions,
} from "./client";
export { createAppQueryClient, DEFAULT_STALE_TIME_MS, failureLogContext, isRetryableRead } from "./query-client";
export { ApiClientProvider, useApiClient, type ApiClientProviderProps } from "./provider";
export {
  dataEnvelope,
  dateTimeText,
  ignoredBody,
  plainText,
  preferencesRecordSchema,
  sheetSafeText,
  type PreferencesRecord,
} from "./schemas";
export {
  engagementRosterKey,
  fetchEngagementRoster,
  rosterResponseSchema,
  rosterStudentSchema,
  useEngagementRoster,
  type RosterStudent,
} from "./roster";
