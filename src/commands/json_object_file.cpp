/*
 * Reads and writes small JSON object files in the data folder. A read pulls the whole file into
 * memory, checks its size and encoding, then parses it without exceptions, so callers get an
 * object in every failure case. A write turns the whole object into text and replaces the file in
 * one step. Nothing here takes a lock, so a caller that reads, changes and writes back must
 * serialise that itself.
 */
#include "commands/json_object_file.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
#include "logging/log.hpp"

namespace commands::app_settings {
namespace {

constexpr std::string_view k_log_target = "commands::app_settings";
// Both files hold a few kilobytes; anything near this is not ours.
constexpr std::uintmax_t k_max_file_bytes = 16 * 1024 * 1024;

std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[64 * 1024];
  // The last chunk is usually short: read() then reports failure, but gcount() is above zero and
  // those bytes still belong to the text. The next read yields zero and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > k_max_file_bytes) return std::string();  // parses as no JSON: warned below
  }
  // Reaching the end sets eof and fail, not bad, so only a real I/O error lands here.
  if (in.bad()) return std::nullopt;
  if (!base::is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

JsonObject read_json_object(const std::filesystem::path& path) {
  const auto text = read_text(path);
  if (!text) return JsonObject::object();
  auto parsed = JsonObject::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    LF_WARN(k_log_target, "ignoring unreadable settings file");
    return JsonObject::object();
  }
  return parsed;
}

std::string json_object_text(const JsonObject& object) {
  // With the default handler dump() throws on invalid UTF-8; replace writes U+FFFD instead.
  return object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

base::Result<void, errors::CommandError> write_json_object_atomic(const std::filesystem::path& directory,
                                                                 std::string_view file_name,
                                                                 const JsonObject& object, unsigned mode) {
  base::ReplaceOptions options;
  options.durability = base::Durability::Flushed;
  options.create_folders = true;
  options.mode = mode;
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec || !base::replace_file(directory / file_name, json_object_text(object), options))
    return base::fail(errors::CommandError(errors::CommandErrorCode::FileSystem, "Cannot save settings"));
  return {};
}

}  // namespace commands::app_settings
