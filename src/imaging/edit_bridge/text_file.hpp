#pragma once
// Reading a small text file that another program wrote: whole, bounded and
// checked to be UTF-8.
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/result.hpp"

namespace imaging::edit_bridge {

/// The file's bytes when they are at most `max_bytes` and well-formed UTF-8;
/// otherwise the system error, EFBIG for a longer file, or
/// `invalid_data_error()` for text that is not UTF-8. Follows symbolic
/// links; interrupted reads are retried.
base::Result<std::string, std::error_code> read_text_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace imaging::edit_bridge
