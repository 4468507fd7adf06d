/*
 * Writes the profile choice as a JSON object with one member and reads it back strictly. A missing
 * record means the default, while a damaged one is an error, so a lost choice is not mistaken for
 * a default that was chosen.
 */
#include "imaging/finalize/profile_choice.hpp"

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/file_bytes.hpp"
#include "base/strict_json.hpp"
#include "base/utf8.hpp"

namespace imaging::finalize {
namespace {

// A name or a path: far below this.
constexpr std::size_t k_max_record_bytes = 64 * 1024;

}  // namespace

base::Result<void, base::IoError> store_profile_choice(const std::filesystem::path& session_dir,
                                                       const std::optional<std::string>& profile_name) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  // The default is written as an explicit null: the reader demands the member, and the write must
  // also displace a name stored earlier.
  record["profileName"] = profile_name ? nlohmann::ordered_json(*profile_name) : nlohmann::ordered_json(nullptr);
  // Names arrive as JSON text and so are UTF-8; the replacing handler only
  // keeps the writer from throwing should one ever not be.
  const std::string text = record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return base::replace_file(session_dir / k_profile_choice_file, text);
}

base::Result<std::optional<std::string>, std::string> read_profile_choice(const std::filesystem::path& session_dir) {
  const auto path = session_dir / k_profile_choice_file;
  auto text = base::read_file_text(path, k_max_record_bytes);
  if (!text) {
    if (text.error().is_not_found()) return std::optional<std::string>();
    return base::fail(base::display_path(path) + ": " + text.error().message());
  }
  auto record = base::parse_strict_json(text.value());
  if (!record) return base::fail(base::display_path(path) + ": " + record.error());
  const auto& value = record.value();
  // end() stands for every wrong shape: an array, an empty object, or {"profileName": "studio",
  // "x": 1}, whose size is 2.
  const auto name = value.is_object() && value.size() == 1 ? value.find("profileName") : value.end();
  // The end() test has to come first, as the iterator is dereferenced after it.
  if (name == value.end() || !(name->is_null() || name->is_string()))
    return base::fail(base::display_path(path) + ": not a profile choice");
  if (name->is_null()) return std::optional<std::string>();
  return std::optional<std::string>(name->get<std::string>());
}

}  // namespace imaging::finalize
