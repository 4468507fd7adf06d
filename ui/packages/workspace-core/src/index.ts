export {
  createLogger,
  LEVELS,
  resetLogBusForTests,
  SHARE_LOGS_KEY,
  shareImprovementLogsEnabled,
  subscribeLogRecords,
  type LogContext,
  type Logger,
  type LogLevel,
  type LogListener,
  type LogRecord,
} from "./logger";
export { MAX_REDACTED_LENGTH, redactText } from "./redact";
export {
  isSensitiveKey,
  makeSafeContext,
  safeErrorCode,
  safeErrorName,
  safeRequestId,
  safeValue,
  type SafeContext,
  type SafeValue,
} from "./safe-context";
export { isStackFrame, sanitizeStack } from "./stack";
export { createLogBatcher, type BatchEntry, type BatchTransport, type BatcherOptions, type LogBatcher } from "./batcher";
export {
  buildShippedRecord,
  redactWithin,
  SHIPPED_CONTEXT_KEYS,
  type ShippedContextValue,
  type ShippedRecord,
} from "./shipped-record";
export {
  filterMessageVariables,
  isEmptyMessageDocument,
  isMessageVariableId,
  MESSAGE_VARIABLES,
  type MessageDocument,
  type MessageNode,
  type MessageVariable,
  type MessageVariableCategory,
} from "./message-document";
