/*
 * Reads a whole file within a byte limit, then refuses it unless it is valid UTF-8, so callers can
 * parse the text without checking its encoding.
 */
#include "imaging/edit_bridge/text_file.hpp"

#include "base/file_bytes.hpp"
#include "base/utf8.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"

namespace imaging::edit_bridge {

base::Result<std::string, std::error_code> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto text = base::read_file_text(path, max_bytes);
  if (!text) return base::fail(text.error().code);
  if (!base::is_valid_utf8(text.value())) return base::fail(invalid_data_error());
  return std::move(text).value();
}

}  // namespace imaging::edit_bridge
