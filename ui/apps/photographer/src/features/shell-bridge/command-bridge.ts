import { requireShell } from "./shell";

export const COMMAND_ERROR_CODES = [
  "manifest_corrupt",
  "manifest_unavailable",
  "engagement_not_found",
  "photo_not_found",
  "invalid_transition",
  "reset_forbidden",
  "engagement_locked",
  "cull_in_progress",
  "source_unmounted",
  "trash_not_recoverable",
  "insufficient_disk_space",
  "file_system",
  "image_decode_failed",
  "raw_extension_required",
  "xmp_failed",
  "scoring_profile_invalid",
  "model_unavailable",
  "runtime_component_missing",
  "upload_refused",
  "path_not_allowed",
  "editor_launch_failed",
  "calendar_not_connected",
  "calendar_reauthorize_required",
  "calendar_account_mismatch",
  "calendar_scope_not_granted",
  "network_unavailable",
  "cancelled",
  "internal",
] as const;

export type CommandErrorCode = (typeof COMMAND_ERROR_CODES)[number];

const CODES: ReadonlySet<string> = new Set(COMMAND_ERROR_CODES);

export interface CommandBridgeErrorFields {
  code: CommandErrorCode;
  message: string;
  paths?: string[];
  requiredBytes?: number;
  availableBytes?: number;
}

/** A core command's rejection, carrying the core's error code. */
export class CommandBridgeError extends Error {
  readonly code: CommandErrorCode;
  readonly paths?: string[];
  readonly requiredBytes?: number;
  readonly availableBytes?: number;

  constructor(fields: CommandBridgeErrorFields) {
    super(fields.message);
    this.name = "CommandBridgeError";
    this.code = fields.code;
    if (fields.paths !== undefined) this.paths = fields.paths;
    if (fields.requiredBytes !== undefined) this.requiredBytes = fields.requiredBytes;
    if (fields.availableBytes !== undefined) this.availableBytes = fields.availableBytes;
  }
}

function describe(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value !== "object" || value === null) return String(value);
  try {
    const text = JSON.stringify(value);
    return text === undefined ? "unserializable rejection payload" : text;
  } catch {
    return "unserializable rejection payload";
  }
}

/** Turns whatever a command call rejected with into one error type. */
export function toBridgeError(rejection: unknown): Error {
  if (rejection instanceof Error) return rejection;
  if (typeof rejection === "object" && rejection !== null) {
    const record = rejection as Record<string, unknown>;
    if (typeof record.code === "string" && CODES.has(record.code) && typeof record.message === "string") {
      const fields: CommandBridgeErrorFields = { code: record.code as CommandErrorCode, message: record.message };
      if (Array.isArray(record.paths)) fields.paths = record.paths.filter((p): p is string => typeof p === "string");
      if (typeof record.requiredBytes === "number") fields.requiredBytes = record.requiredBytes;
      if (typeof record.availableBytes === "number") fields.availableBytes = record.availableBytes;
      return new CommandBridgeError(fields);
    }
  }
  return new CommandBridgeError({ code: "internal", message: describe(rejection) });
}

export function bridgeErrorCode(error: unknown): CommandErrorCode | null {
  return error instanceof CommandBridgeError ? error.code : null;
}

/** Calls a core command; no time-out, no retry. Screens call `invokeCore`, which types this call. */
export async function invokeCommand<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return (await requireShell().invoke(command, args)) as T;
  } catch (rejection) {
    throw toBridgeError(rejection);
  }
}

export async function invokeCommandVoid(command: string, args?: Record<string, unknown>): Promise<void> {
  await invokeCommand<unknown>(command, args);
}
