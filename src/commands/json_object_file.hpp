#pragma once
// The small JSON object files of the data folder ("app-settings.json",
// "pending-oauth.json"): read leniently, written whole and atomically.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "errors/command_error.hpp"

namespace commands::app_settings {

/// The file's top-level object: its keys sorted by their bytes, at every
/// level, because every object is held sorted.
using JsonObject = nlohmann::json;

/// The object in the file at `path`. Never fails: a missing, unreadable or
/// non-UTF-8 file reads as an empty object without a word; text that is not
/// one JSON object reads as empty after the warning "ignoring unreadable
/// settings file".
JsonObject read_json_object(const std::filesystem::path& path);

/// `object` as the file holds it: two-space indent, one member per line, no
/// final line feed.
std::string json_object_text(const JsonObject& object);

/// Writes `object` to `directory`/`file_name` through a flushed temporary
/// sibling renamed over it, creating the folder first; the new file gets
/// `mode` (before the umask). Any failure is file_system "Cannot save
/// settings" and leaves the old file as it was.
base::Result<void, errors::CommandError> write_json_object_atomic(const std::filesystem::path& directory,
                                                                 std::string_view file_name,
                                                                 const JsonObject& object, unsigned mode = 0666);

}  // namespace commands::app_settings
