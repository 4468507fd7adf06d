export { createLogger, type Logger, type LogContext } from "./logger";
