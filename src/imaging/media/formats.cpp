/*
 * Tells whether a path's extension is in a given list, ignoring ASCII letter case and refusing an
 * extension that is missing or not valid UTF-8.
 */
#include "imaging/media/formats.hpp"

#include "base/utf8.hpp"
#include "imaging/media/path_parts.hpp"

namespace imaging::media::formats {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z alone, whatever the locale: "JPG" matches "jpg", while the bytes of non-ASCII
    // letters must be equal.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool has_extension_in(const std::filesystem::path& path, std::span<const std::string_view> list) {
  const auto extension = path_parts::extension(path.native());
  if (!extension || !base::is_valid_utf8(*extension)) return false;
  for (const auto entry : list)
    if (equals_ignoring_ascii_case(*extension, entry)) return true;
  return false;
}

}  // namespace imaging::media::formats
