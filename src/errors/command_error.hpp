#pragma once
// The only error shape the interface ever receives from a command.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace errors {
struct ManifestError;
struct ImagingError;
struct ScoringProfileError;
struct XmpError;
struct GoogleCalendarError;
}  // namespace errors

namespace errors {

enum class CommandErrorCode : std::uint8_t {
  ManifestCorrupt,
  ManifestUnavailable,
  EngagementNotFound,
  PhotoNotFound,
  InvalidTransition,
  ResetForbidden,
  EngagementLocked,
  CullInProgress,
  SourceUnmounted,
  TrashNotRecoverable,
  InsufficientDiskSpace,
  FileSystem,
  ImageDecodeFailed,
  RawExtensionRequired,
  XmpFailed,
  ScoringProfileInvalid,
  ModelUnavailable,
  RuntimeComponentMissing,
  UploadRefused,
  PathNotAllowed,
  EditorLaunchFailed,
  CalendarNotConnected,
  CalendarReauthorizeRequired,
  CalendarAccountMismatch,
  CalendarScopeNotGranted,
  NetworkUnavailable,
  Cancelled,
  Internal,
};

inline constexpr std::size_t k_command_error_code_count = 28;

/// The snake-case text the interface receives, e.g. "manifest_corrupt".
std::string_view code_json_text(CommandErrorCode code);
/// The name used by the text form, e.g. "ManifestCorrupt".
std::string_view code_name(CommandErrorCode code);

struct CommandError {
  CommandErrorCode code = CommandErrorCode::Internal;
  std::string message;  // redacted whenever set through the constructor or with_message
  std::optional<std::vector<std::string>> paths;  // not redacted
  std::optional<std::uint64_t> required_bytes;
  std::optional<std::uint64_t> available_bytes;

  /// The message passes home-directory redaction with the home directory
  /// current at this moment; the optional details are absent.
  CommandError(CommandErrorCode code, std::string_view message);

  /// `error` with its message replaced by the redacted `message`; code, paths
  /// and byte counts unchanged.
  static CommandError with_message(CommandError error, std::string_view message);

  /// "{Name}: {message}".
  std::string text() const;

  /// Compact JSON object, members in ascending key order ("availableBytes",
  /// "code", "message", "paths", "requiredBytes"), absent ones omitted; the
  /// message is redacted once more.
  std::string json_text() const;
};

CommandError to_command_error(errors::ManifestError error);
CommandError to_command_error(errors::ImagingError error);
CommandError to_command_error(errors::GoogleCalendarError error);
CommandError to_command_error(errors::XmpError error);
CommandError to_command_error(errors::ScoringProfileError error);

/// The message as redaction would store it now.
std::string redact_with_current_home(std::string_view message);

}  // namespace errors
