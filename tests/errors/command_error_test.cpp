/*
 * Checks how a CommandError hides the home directory, prints as text and JSON, and is built from
 * manifest, calendar, XMP, scoring-profile and imaging errors. Lower-level errors go through
 * to_command_error, which gives them a code and a message; the tests compare the JSON spelling of
 * that code and the stored message with fixed strings. The larger mappings are tables that feed
 * parameterized tests, so a new error variant is covered by adding a row. Redaction depends on the
 * HOME environment variable, so the tests that look at it set HOME before they build an error.
 */
#include "errors/command_error.hpp"

#include <gtest/gtest.h>

#include "errors/google_calendar_error.hpp"
#include "errors/imaging_error.hpp"
#include "errors/manifest_error.hpp"
#include "support/scoped_env.hpp"

namespace {

using errors::ManifestError;
using errors::SqliteError;
using errors::CommandError;
using errors::CommandErrorCode;
using errors::ImagingError;
using errors::GoogleCalendarError;
using errors::GoogleCalendarErrorKind;

// googletest builds a new fixture object for every test, so HOME is already set when the test body
// constructs its first error. The expected strings rely on this exact value: /Users/ana is the
// prefix that turns into <HOME>.
class CommandErrorWithHome : public testing::Test {
 protected:
  test_support::ScopedEnv home_{"HOME", "/Users/ana"};
};

// Redaction happens in the constructor, so the stored message has lost the home path before
// anything formats it. The two outputs spell the same code differently, FileSystem in text and
// file_system in JSON. Unset details, such as paths and byte counts, are left out of the JSON
// rather than written as null.
TEST_F(CommandErrorWithHome, ConstructorRedactsAndTextNamesTheCode) {
  const CommandError e(CommandErrorCode::FileSystem, "cannot open /Users/ana/Pictures/x.jpg");
  EXPECT_EQ(e.message, "cannot open <HOME>/Pictures/x.jpg");
  EXPECT_EQ(e.text(), "FileSystem: cannot open <HOME>/Pictures/x.jpg");
  EXPECT_EQ(e.json_text(), R"({"code":"file_system","message":"cannot open <HOME>/Pictures/x.jpg"})");
}

TEST_F(CommandErrorWithHome, JsonRedactsAgainAndKeepsPathsAndOrdersKeys) {
  CommandError e(CommandErrorCode::TrashNotRecoverable, "x");
  // Assigning the field directly bypasses the constructor, so the raw home path really is stored
  // here. json_text has to redact once more on output to give raw <HOME>/a.
  e.message = "raw /Users/ana/a";
  // Redaction covers the message only: /Users/ana/a.cr3 lies under the home and still comes out
  // whole.
  e.paths = std::vector<std::string>{"/Users/ana/a.cr3", "/Volumes/b"};
  // Zero is a set value, not an absent one, so requiredBytes must still appear. Testing the number
  // instead of its presence would drop the key.
  e.required_bytes = 0;
  e.available_bytes = 7;
  // The whole string is compared, so key order counts: alphabetical, from availableBytes to
  // requiredBytes.
  EXPECT_EQ(e.json_text(),
            R"({"availableBytes":7,"code":"trash_not_recoverable","message":"raw <HOME>/a",)"
            R"("paths":["/Users/ana/a.cr3","/Volumes/b"],"requiredBytes":0})");
}

TEST_F(CommandErrorWithHome, WithMessageKeepsCodeAndDetails) {
  CommandError e(CommandErrorCode::InsufficientDiskSpace, "old");
  e.required_bytes = 5;
  e.paths = std::vector<std::string>{"p"};
  // with_message gives back a separate error that keeps the code, paths and required bytes of e
  // and replaces the text. The new text is redacted too, as in the constructor.
  const auto replaced = CommandError::with_message(e, "new /Users/ana");
  EXPECT_EQ(replaced.code, CommandErrorCode::InsufficientDiskSpace);
  EXPECT_EQ(replaced.message, "new <HOME>");
  EXPECT_EQ(replaced.required_bytes, 5u);
  EXPECT_EQ(replaced.paths, e.paths);
}

TEST(CommandError, UnredactedWithoutAHome) {
  test_support::ScopedEnv home("HOME", "");
  // An empty $HOME falls back to the account database; either way a message
  // without that home is stored as it is.
  const CommandError e(CommandErrorCode::PathNotAllowed, "Path must be absolute");
  EXPECT_EQ(e.text(), "PathNotAllowed: Path must be absolute");
}

TEST(CommandErrorCodes, NamesFollowTheTable) {
  // Rows stand in the order of the enum, because the loop below turns the row index into a code. A
  // code added to the enum needs its row at the same position, or later rows are compared with the
  // wrong names.
  const std::vector<std::pair<std::string, std::string>> expected = {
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
  };
  // ASSERT rather than EXPECT stops the test before the loop: with a row too many, the cast would
  // make a value that is no declared code, and with one too few, the last codes would go
  // unchecked.
  ASSERT_EQ(expected.size(), errors::k_command_error_code_count);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Row 11, for example, must be CommandErrorCode::FileSystem and give file_system and
    // FileSystem.
    const auto code = static_cast<CommandErrorCode>(i);
    EXPECT_EQ(errors::code_json_text(code), expected[i].first);
    EXPECT_EQ(errors::code_name(code), expected[i].second);
  }
}

// ---- conversions -------------------------------------------------------

struct ManifestCase {
  // Becomes part of the googletest name, so it must be unique in its table and made of letters and
  // digits, without spaces or dashes.
  std::string name;
  // Rows also fill this from a SqliteError or a base::IoError, which convert implicitly to a
  // ManifestError.
  ManifestError error;
  std::string code;
  std::string message;
};

// No HOME is set for these cases, so their paths must lie outside the real home, or redaction
// would change the message. Corruption maps to manifest_corrupt once the file has been
// quarantined; CorruptInUse, where it is left in place, reports manifest_unavailable like the
// Sqlite and Io rows. The end of the Io message is the system's own text for EACCES.
const std::vector<ManifestCase> k_manifest_cases = {
    {"Sqlite", SqliteError::engine(5, "database is locked"), "manifest_unavailable",
     "SQLite error: database is locked"},
    {"Io", base::IoError::from_errno(EACCES), "manifest_unavailable", "Manifest I/O error: Permission denied"},
    {"Corrupt", ManifestError::Corrupt{"/data/m.sqlite", "/data/m.sqlite.corrupt-1"}, "manifest_corrupt",
     "Manifest database at /data/m.sqlite is corrupt and was quarantined to /data/m.sqlite.corrupt-1; re-seed this "
     "engagement to recover"},
    {"CorruptInUse", ManifestError::CorruptInUse{"/data/m.sqlite"}, "manifest_unavailable",
     "Manifest database at /data/m.sqlite reported corruption while another connection has it open; left in place "
     "until that connection closes"},
    {"Migration", ManifestError::Migration{"boom"}, "manifest_unavailable", "Manifest migration failed: boom"},
    {"InvalidStoredValue", ManifestError::InvalidStoredValue{"status", "zzz"}, "manifest_unavailable",
     "unknown status value in manifest: zzz"},
    {"PhotoNotFound", ManifestError::PhotoNotFound{"abc"}, "photo_not_found", "Photo not found: abc"},
    {"EngagementStateMissing", ManifestError::EngagementStateMissing{"e1"}, "engagement_not_found",
     "engagement_state row missing for engagement_id=e1"},
    {"ResetStateForbidden", ManifestError::ResetStateForbidden{"e1", "finalized"}, "reset_forbidden",
     "Cannot reset cull state for engagement e1: it is 'finalized'. Reset is only allowed before finalization "
     "completes, never on a finalized engagement"},
    {"Serialization", ManifestError::Serialization{"bad"}, "manifest_unavailable", "Serialization failed: bad"},
    {"InvalidEngagementId", ManifestError::InvalidEngagementId{}, "engagement_not_found",
     "invalid engagement id: not a single path segment"},
    {"AppDataDirUnavailable", ManifestError::AppDataDirUnavailable{"no home"}, "file_system",
     "app data directory unavailable: no home"},
    {"SessionMissing", ManifestError::SessionMissing{"e9"}, "engagement_not_found",
     "no session manifest for engagement e9"},
};

class FromManifestError : public testing::TestWithParam<ManifestCase> {};
TEST_P(FromManifestError, MapsCodeAndMessage) {
  const auto e = errors::to_command_error(GetParam().error);
  EXPECT_EQ(errors::code_json_text(e.code), GetParam().code);
  EXPECT_EQ(e.message, GetParam().message);
}
// The lambda replaces the default numeric suffix, so a failure reads
// Variants/FromManifestError.MapsCodeAndMessage/Corrupt and points to its row.
INSTANTIATE_TEST_SUITE_P(Variants, FromManifestError, testing::ValuesIn(k_manifest_cases),
                         [](const auto& info) { return info.param.name; });

struct CalendarCase {
  std::string name;
  // A kind plus a detail text. Rows with an empty pair of braces expect the fixed sentence of
  // their kind; network, keychain and other errors carry their own text, which becomes the message
  // unchanged.
  errors::GoogleCalendarError error;
  std::string code;
  std::string message;
};

// InsufficientScope, InvalidGrant and CredentialUnreadable ask for a new authorization, but a
// plain Unauthorized ends as internal. RedirectTimeout shares network_unavailable with Network,
// and a dismissed consent screen counts as cancelled. OtherEmpty pins that an empty detail gives
// an empty message, with no fallback sentence.
const std::vector<CalendarCase> k_calendar_cases = {
    {"NotConnected", {errors::GoogleCalendarErrorKind::NotConnected, {}}, "calendar_not_connected",
     "Google Calendar is not connected"},
    {"RedirectTimeout", {errors::GoogleCalendarErrorKind::RedirectTimeout, {}}, "network_unavailable",
     "timed out waiting for the Google OAuth redirect"},
    {"StateMismatch", {errors::GoogleCalendarErrorKind::StateMismatch, {}}, "internal",
     "OAuth state mismatch on the loopback callback"},
    {"ConsentDenied", {errors::GoogleCalendarErrorKind::ConsentDenied, {}}, "cancelled",
     "the Google consent screen was dismissed without granting access"},
    {"Unauthorized", {errors::GoogleCalendarErrorKind::Unauthorized, {}}, "internal", "Google API returned 401 Unauthorized"},
    {"InsufficientScope", {errors::GoogleCalendarErrorKind::InsufficientScope, {}}, "calendar_reauthorize_required",
     "the stored Google grant is missing a scope this operation needs"},
    {"NotFound", {errors::GoogleCalendarErrorKind::NotFound, {}}, "internal", "the Google Calendar resource does not exist"},
    {"Conflict", {errors::GoogleCalendarErrorKind::Conflict, {}}, "internal",
     "the Google Calendar resource id is already taken"},
    {"InvalidGrant", {errors::GoogleCalendarErrorKind::InvalidGrant, {}}, "calendar_reauthorize_required",
     "Google refresh token is no longer valid; reconnect required"},
    {"AccountMismatch", {errors::GoogleCalendarErrorKind::AccountMismatch, {}}, "calendar_account_mismatch",
     "the Google account differs from the one connected"},
    {"ScopeNotGranted", {errors::GoogleCalendarErrorKind::ScopeNotGranted, {}}, "calendar_scope_not_granted",
     "Google did not grant the requested calendar permission"},
    {"CredentialUnreadable", {errors::GoogleCalendarErrorKind::CredentialUnreadable, {}}, "calendar_reauthorize_required",
     "the stored Google credential is unreadable; reconnect required"},
    {"Network", errors::GoogleCalendarError::network("timeout error for https://x/y"), "network_unavailable",
     "timeout error for https://x/y"},
    {"Keychain", errors::GoogleCalendarError::keychain("keychain read failed"), "internal", "keychain read failed"},
    {"Other", errors::GoogleCalendarError::other("bad body"), "internal", "bad body"},
    {"OtherEmpty", errors::GoogleCalendarError::other(""), "internal", ""},
};

class FromCalendarError : public testing::TestWithParam<CalendarCase> {};
TEST_P(FromCalendarError, MapsCodeAndMessage) {
  const auto e = errors::to_command_error(GetParam().error);
  EXPECT_EQ(errors::code_json_text(e.code), GetParam().code);
  EXPECT_EQ(e.message, GetParam().message);
}
INSTANTIATE_TEST_SUITE_P(Variants, FromCalendarError, testing::ValuesIn(k_calendar_cases),
                         [](const auto& info) { return info.param.name; });

TEST(FromXmpAndProfileErrors, UseTheirOwnTexts) {
  using errors::ScoringProfileError;
  using errors::ScoringProfileErrorKind;
  using errors::XmpError;
  // Code and message are joined by a bar, so one string comparison pins both. The scoring-profile
  // kinds share one code and differ in the prefix before their detail. invalid_rating takes the
  // number itself, and the message prints it with the accepted range.
  const std::vector<std::pair<CommandError, std::string>> cases = {
      {errors::to_command_error(errors::XmpError::read_failed("r")), "xmp_failed|XMP read failed: r"},
      {errors::to_command_error(errors::XmpError::write_failed("w")), "xmp_failed|XMP write failed: w"},
      {errors::to_command_error(errors::XmpError::invalid_rating(-7)),
       "xmp_failed|Invalid XMP rating: -7 (must be -1 or 1..=5)"},
      {errors::to_command_error(errors::ScoringProfileError{errors::ScoringProfileErrorKind::Io, "gone"}),
       "scoring_profile_invalid|Scoring profile I/O error: gone"},
      {errors::to_command_error(errors::ScoringProfileError{errors::ScoringProfileErrorKind::Parse, "line 3"}),
       "scoring_profile_invalid|Scoring profile parse failed: line 3"},
      {errors::to_command_error(errors::ScoringProfileError{errors::ScoringProfileErrorKind::Validation, "w<0"}),
       "scoring_profile_invalid|Scoring profile validation failed: w<0"},
      {errors::to_command_error(errors::ScoringProfileError{errors::ScoringProfileErrorKind::UnknownPreset, "x"}),
       "scoring_profile_invalid|Unknown scoring profile: x"},
  };
  for (const auto& [error, expected] : cases)
    EXPECT_EQ(std::string(errors::code_json_text(error.code)) + "|" + error.message, expected);
}

struct ImagingCase {
  std::string name;
  errors::ImagingError error;
  std::string code;
  std::string message;
};

// A wrapped manifest, scoring-profile or XMP error keeps its own code and text: PhotoNotFound
// inside an ImagingError still gives photo_not_found, with no outer prefix. OnnxRuntimeUnavailable
// drops its detail, so the dlopen path does not reach the command message. An upload refused for a
// free reason gives upload_refused, while one refused because of the engagement's state gives
// engagement_locked.
const std::vector<ImagingCase> k_imaging_cases = {
    {"ImageCodec", errors::ImagingError::ImageCodec{"bad huffman"}, "image_decode_failed", "Image I/O error: bad huffman"},
    {"FileIo", base::IoError::from_errno(ENOENT), "file_system", "File I/O error: No such file or directory"},
    {"DirectoryNotFound", errors::ImagingError::DirectoryNotFound{"/d"}, "file_system", "Directory not found: /d"},
    {"PathNotDirectory", errors::ImagingError::PathNotDirectory{"/f"}, "file_system", "Path is not a directory: /f"},
    {"PathUnresolved", errors::ImagingError::PathUnresolved{"x"}, "file_system", "Failed to resolve path: x"},
    {"ZipCreation", errors::ImagingError::ZipCreation{"z"}, "file_system", "Zip creation error: z"},
    {"ManifestPhotoNotFound", ManifestError(ManifestError::PhotoNotFound{"p1"}), "photo_not_found",
     "Photo not found: p1"},
    {"ManifestSessionMissing", ManifestError(ManifestError::SessionMissing{"e1"}), "engagement_not_found",
     "no session manifest for engagement e1"},
    {"ManifestCorrupt", ManifestError(ManifestError::Corrupt{"/a", "/b"}), "manifest_corrupt",
     "Manifest database at /a is corrupt and was quarantined to /b; re-seed this engagement to recover"},
    {"ScoringProfile",
     errors::ScoringProfileError{errors::ScoringProfileErrorKind::UnknownPreset, "x"},
     "scoring_profile_invalid", "Unknown scoring profile: x"},
    {"Xmp", errors::XmpError::invalid_rating(9), "xmp_failed",
     "Invalid XMP rating: 9 (must be -1 or 1..=5)"},
    {"PhotoMissing", errors::ImagingError::PhotoMissing{"p"}, "photo_not_found", "Photo not found: p"},
    {"RawDecode", errors::ImagingError::RawDecode{"r"}, "image_decode_failed", "RAW decode failed: r"},
    {"RawExtensionMissing", errors::ImagingError::RawExtensionMissing{}, "raw_extension_required",
     "ORF preview needs Microsoft's Raw Image Extension on Windows"},
    {"RawMetadataExtraction", errors::ImagingError::RawMetadataExtraction{"m"}, "image_decode_failed",
     "RAW metadata extraction failed: m"},
    {"OnnxRuntime", errors::ImagingError::OnnxRuntime{"o"}, "model_unavailable", "ONNX runtime error: o"},
    {"OnnxRuntimeUnavailable", errors::ImagingError::OnnxRuntimeUnavailable{"dlopen failed: /x/libonnxruntime.so"},
     "runtime_component_missing", "ONNX Runtime library unavailable"},
    {"ModelLoad", errors::ImagingError::ModelLoad{"l"}, "model_unavailable", "Model load failed: l"},
    {"CloudFetch", errors::ImagingError::CloudFetch{"c"}, "network_unavailable", "Cloud fetch failed: c"},
    {"ModelFileMissing", errors::ImagingError::ModelFileMissing{"eye"}, "model_unavailable",
     "Required model file is missing or path not configured: eye"},
    {"PipelineCancelled", errors::ImagingError::PipelineCancelled{}, "cancelled", "Pipeline cancelled"},
    {"InsufficientDiskSpace", errors::ImagingError::InsufficientDiskSpace{"/Volumes/Card", 500, 100},
     "insufficient_disk_space",
     "Insufficient disk space on /Volumes/Card: required 500 bytes, available 100 bytes"},
    {"SerializationFailed", errors::ImagingError::SerializationFailed{"s"}, "internal", "Serialization failed: s"},
    {"UploadRefused", errors::ImagingError::UploadRefused{"why"}, "upload_refused", "Upload refused: why"},
    {"UploadRefusedState", errors::ImagingError::UploadRefusedState{"e1", "finalized"}, "engagement_locked",
     "Upload refused: engagement e1 is in state 'finalized'; uploads are only accepted while the engagement is "
     "collecting"},
    {"CullInProgress", errors::ImagingError::CullInProgress{"e1"}, "cull_in_progress",
     "Cull in progress for engagement e1: manual verdict and bucket changes are locked while the pipeline is "
     "running"},
};

// The plain tests below can reuse this name: the parameterized cases are registered under
// Kinds/FromImagingError, so googletest sees two suites, each with its own fixture type.
class FromImagingError : public testing::TestWithParam<ImagingCase> {};
TEST_P(FromImagingError, MapsCodeAndMessage) {
  const auto e = errors::to_command_error(GetParam().error);
  EXPECT_EQ(errors::code_json_text(e.code), GetParam().code);
  EXPECT_EQ(e.message, GetParam().message);
}
INSTANTIATE_TEST_SUITE_P(Kinds, FromImagingError, testing::ValuesIn(k_imaging_cases),
                         [](const auto& info) { return info.param.name; });

// The detail is lost in the conversion, not in the error itself: message() on the ImagingError
// still ends in "no library", while the table row expects the bare sentence after
// to_command_error.
TEST(FromImagingError, ImagingMessageIsTheFullDetailWhileTheCommandMessageIsFixed) {
  const errors::ImagingError e = errors::ImagingError::OnnxRuntimeUnavailable{"no library"};
  EXPECT_EQ(e.message(), "ONNX Runtime library unavailable: no library");
}

TEST(FromImagingError, DiskSpaceFillsByteCountsInJson) {
  // json_text redacts by HOME, so it is fixed to a path the message does not contain, and the
  // result does not depend on who runs the test.
  test_support::ScopedEnv home("HOME", "/home/nobody-here");
  // The counts go into the message and also, as numbers, into the optional fields: 500 as
  // requiredBytes and 100 as availableBytes. The volume stays in the text alone, with no paths
  // key.
  const auto e = errors::to_command_error(errors::ImagingError::InsufficientDiskSpace{"/Volumes/Card", 500, 100});
  EXPECT_EQ(e.json_text(),
            R"({"availableBytes":100,"code":"insufficient_disk_space","message":"Insufficient disk space on )"
            R"(/Volumes/Card: required 500 bytes, available 100 bytes","requiredBytes":500})");
}

}  // namespace
