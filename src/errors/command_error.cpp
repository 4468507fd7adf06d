/*
 * Turns manifest, imaging, XMP, scoring-profile and Google Calendar errors into one CommandError
 * and writes it out as text or JSON. Each to_command_error overload picks a code, either fixed or
 * from a switch over the error's kind, and hands the source's message to the constructor, which
 * runs it through home-directory redaction. An imaging error that wraps another area's error is
 * unwrapped first, so the inner error decides the code. The code later indexes one table that
 * holds both of its spellings.
 */
#include "errors/command_error.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "base/home_dir.hpp"
#include "error_redaction/home.hpp"
#include "errors/command_error_json.hpp"
#include "errors/google_calendar_error.hpp"
#include "errors/imaging_error.hpp"
#include "errors/manifest_error.hpp"

namespace errors {
namespace {

struct CodeNames {
  std::string_view json;
  std::string_view name;
};

// Indexed by the numeric value of CommandErrorCode, so the rows must keep the enum's order:
// ResetForbidden has value 5 and reads the sixth row, "reset_forbidden". Two swapped rows would
// still compile and report the wrong code.
constexpr std::array<CodeNames, k_command_error_code_count> k_code_names = {{
    {"manifest_corrupt", "ManifestCorrupt"},
    {"manifest_unavailable", "ManifestUnavailable"},
    {"engagement_not_found", "EngagementNotFound"},
    {"photo_not_found", "PhotoNotFound"},
    {"invalid_transition", "InvalidTransition"},
    {"reset_forbidden", "ResetForbidden"},
    {"engagement_locked", "EngagementLocked"},
    {"cull_in_progress", "CullInProgress"},
    {"source_unmounted", "SourceUnmounted"},
    {"trash_not_recoverable", "TrashNotRecoverable"},
    {"insufficient_disk_space", "InsufficientDiskSpace"},
    {"file_system", "FileSystem"},
    {"image_decode_failed", "ImageDecodeFailed"},
    {"raw_extension_required", "RawExtensionRequired"},
    {"xmp_failed", "XmpFailed"},
    {"scoring_profile_invalid", "ScoringProfileInvalid"},
    {"model_unavailable", "ModelUnavailable"},
    {"runtime_component_missing", "RuntimeComponentMissing"},
    {"upload_refused", "UploadRefused"},
    {"path_not_allowed", "PathNotAllowed"},
    {"editor_launch_failed", "EditorLaunchFailed"},
    {"calendar_not_connected", "CalendarNotConnected"},
    {"calendar_reauthorize_required", "CalendarReauthorizeRequired"},
    {"calendar_account_mismatch", "CalendarAccountMismatch"},
    {"calendar_scope_not_granted", "CalendarScopeNotGranted"},
    {"network_unavailable", "NetworkUnavailable"},
    {"cancelled", "Cancelled"},
    {"internal", "Internal"},
}};
// The array takes its length from k_command_error_code_count, so this ties that constant to the
// enum as long as Internal stays last: 27 + 1 = 28. A new code goes before Internal, with the
// constant raised and a row added at the same position.
static_assert(static_cast<std::size_t>(CommandErrorCode::Internal) + 1 == k_code_names.size(),
              "every code needs its two names");

using errors::ManifestErrorKind;
using errors::ImagingErrorKind;
using errors::GoogleCalendarErrorKind;

CommandErrorCode manifest_code(ManifestErrorKind kind) {
  using enum ManifestErrorKind;
  // There is no default case, so a compiler that checks enum switches can point out a new kind
  // that has no code yet.
  switch (kind) {
    case Sqlite:
    case Io:
    // Corrupt means the file was moved to quarantine; here it was left in place, so the manifest
    // counts as unavailable, not corrupt.
    case CorruptInUse:
    case Migration:
    case InvalidStoredValue:
    case Serialization: return CommandErrorCode::ManifestUnavailable;
    case Corrupt: return CommandErrorCode::ManifestCorrupt;
    case PhotoNotFound: return CommandErrorCode::PhotoNotFound;
    // These three share one code, so only the message tells a missing row from a malformed id or a
    // missing session.
    case EngagementStateMissing:
    case InvalidEngagementId:
    case SessionMissing: return CommandErrorCode::EngagementNotFound;
    case ResetStateForbidden: return CommandErrorCode::ResetForbidden;
    case AppDataDirUnavailable: return CommandErrorCode::FileSystem;
  }
  // Every enumerator returns above, so only a value outside the enumeration gets here.
  return CommandErrorCode::Internal;
}

CommandErrorCode calendar_code(GoogleCalendarErrorKind kind) {
  using enum GoogleCalendarErrorKind;
  switch (kind) {
    case NotConnected: return CommandErrorCode::CalendarNotConnected;
    // A redirect that never arrived is reported like a failed connection.
    case RedirectTimeout:
    case Network: return CommandErrorCode::NetworkUnavailable;
    case ConsentDenied: return CommandErrorCode::Cancelled;
    // All three are answered by connecting again; a permission withheld during consent has its own
    // code, ScopeNotGranted.
    case InsufficientScope:
    case InvalidGrant:
    case CredentialUnreadable: return CommandErrorCode::CalendarReauthorizeRequired;
    case AccountMismatch: return CommandErrorCode::CalendarAccountMismatch;
    case ScopeNotGranted: return CommandErrorCode::CalendarScopeNotGranted;
    case StateMismatch:
    case Unauthorized:
    case NotFound:
    case Conflict:
    case Keychain:
    case Other: return CommandErrorCode::Internal;
  }
  return CommandErrorCode::Internal;
}

// Codes of the imaging kinds that convert directly; the wrapping, runtime and
// disk-space kinds are handled by the conversion itself.
CommandErrorCode imaging_code(ImagingErrorKind kind) {
  using enum ImagingErrorKind;
  switch (kind) {
    case ImageCodec:
    case RawDecode:
    case RawMetadataExtraction: return CommandErrorCode::ImageDecodeFailed;
    case FileIo:
    case DirectoryNotFound:
    case PathNotDirectory:
    case PathUnresolved:
    case ZipCreation: return CommandErrorCode::FileSystem;
    case ScoringProfileInvalid: return CommandErrorCode::ScoringProfileInvalid;
    case XmpFailure: return CommandErrorCode::XmpFailed;
    case PhotoMissing: return CommandErrorCode::PhotoNotFound;
    case RawExtensionMissing: return CommandErrorCode::RawExtensionRequired;
    // Failures of the runtime or of a model share one code, while a runtime library that cannot be
    // loaded is a missing component.
    case OnnxRuntime:
    case ModelLoad:
    case ModelFileMissing: return CommandErrorCode::ModelUnavailable;
    case OnnxRuntimeUnavailable: return CommandErrorCode::RuntimeComponentMissing;
    case CloudFetch: return CommandErrorCode::NetworkUnavailable;
    case PipelineCancelled: return CommandErrorCode::Cancelled;
    case InsufficientDiskSpace: return CommandErrorCode::InsufficientDiskSpace;
    case SerializationFailed: return CommandErrorCode::Internal;
    case UploadRefused: return CommandErrorCode::UploadRefused;
    // This refusal comes from the engagement's lifecycle state, so it reads as a lock;
    // UploadRefused covers refusals with a free-text reason.
    case UploadRefusedState: return CommandErrorCode::EngagementLocked;
    case CullInProgress: return CommandErrorCode::CullInProgress;
    case ManifestFailure: return CommandErrorCode::ManifestUnavailable;  // replaced by the wrapped error's code
  }
  return CommandErrorCode::Internal;
}

}  // namespace

// The lookup has no bounds check, so the code must be a declared enumerator. The view points at a
// string literal and stays valid for the whole run.
std::string_view code_json_text(CommandErrorCode code) { return k_code_names[static_cast<std::size_t>(code)].json; }

std::string_view code_name(CommandErrorCode code) { return k_code_names[static_cast<std::size_t>(code)].name; }

// Looks the home directory up on each call; when none is known the message is returned unchanged.
std::string redact_with_current_home(std::string_view message) {
  if (const auto home = base::current_home_dir()) return error_redaction::redact_home_text(message, *home);
  return std::string(message);
}

CommandError::CommandError(CommandErrorCode c, std::string_view m) : code(c), message(redact_with_current_home(m)) {}

// Takes the error by value, so the caller's copy keeps its old message. The imaging conversion
// uses it to keep an inner error's code under the outer text.
CommandError CommandError::with_message(CommandError error, std::string_view m) {
  error.message = redact_with_current_home(m);
  return error;
}

std::string CommandError::text() const {
  std::string out(code_name(code));
  out += ": ";
  out += message;
  return out;
}

nlohmann::json to_json_value(const CommandError& error) {
  nlohmann::json value = nlohmann::json::object();  // members kept in key order
  value["code"] = code_json_text(error.code);
  // The message member is public and can be assigned without redaction, so it is redacted here
  // whatever its source.
  value["message"] = redact_with_current_home(error.message);
  // The optionals are tested for presence, not for their value: a byte count of 0 is still
  // written, and so is an empty path list.
  if (error.paths) value["paths"] = *error.paths;
  if (error.required_bytes) value["requiredBytes"] = *error.required_bytes;
  if (error.available_bytes) value["availableBytes"] = *error.available_bytes;
  return value;
}

// Indent -1 gives one line without extra spaces, and the false argument leaves non-ASCII
// characters as UTF-8 instead of escaping them.
std::string CommandError::json_text() const {
  // Invalid UTF-8 in a path must not make the writer throw.
  return to_json_value(*this).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CommandError to_command_error(errors::ManifestError error) {
  return CommandError(manifest_code(error.kind()), error.message());
}

CommandError to_command_error(errors::GoogleCalendarError error) {
  return CommandError(calendar_code(error.kind), error.message());
}

// One code covers the whole type, so the cause shows only in the message.
CommandError to_command_error(errors::XmpError error) {
  return CommandError(CommandErrorCode::XmpFailed, error.message());
}

CommandError to_command_error(errors::ScoringProfileError error) {
  return CommandError(CommandErrorCode::ScoringProfileInvalid, error.message());
}

// The order of checks matters: wrapped errors first, then the two kinds that need special output,
// and imaging_code for the rest.
CommandError to_command_error(errors::ImagingError error) {
  using errors::ImagingError;
  // Taken before the branches below move the wrapped error out, as the message is built from it.
  const std::string text = error.message();
  // The inner kind decides the code: a ManifestFailure holding PhotoNotFound becomes
  // PhotoNotFound, where imaging_code would give ManifestUnavailable.
  if (auto* m = std::get_if<ImagingError::ManifestFailure>(&error.value))
    return CommandError::with_message(to_command_error(std::move(m->error)), text);
  if (auto* s = std::get_if<ImagingError::ScoringProfileInvalid>(&error.value))
    return CommandError::with_message(to_command_error(std::move(s->error)), text);
  if (auto* x = std::get_if<ImagingError::XmpFailure>(&error.value))
    return CommandError::with_message(to_command_error(std::move(x->error)), text);
  // A fixed message replaces the text, so the loader's detail does not reach the command error.
  if (error.kind() == ImagingErrorKind::OnnxRuntimeUnavailable)
    return CommandError(CommandErrorCode::RuntimeComponentMissing, "ONNX Runtime library unavailable");
  if (const auto* d = std::get_if<ImagingError::InsufficientDiskSpace>(&error.value)) {
    CommandError out(CommandErrorCode::InsufficientDiskSpace, text);
    // The counts are also in the text, but as separate fields they can be read without parsing it.
    out.required_bytes = d->required_bytes;
    out.available_bytes = d->available_bytes;
    return out;
  }
  return CommandError(imaging_code(error.kind()), text);
}

}  // namespace errors
