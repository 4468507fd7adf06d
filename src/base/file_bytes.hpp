#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io_error.hpp"
#include "base/result.hpp"

namespace base {

/// Reads a whole file of at most `max_bytes` bytes. A larger file fails
/// with EFBIG ("File too large") before more than `max_bytes` are held;
/// a file that grows while it is read is caught the same way.
Result<std::vector<std::uint8_t>, IoError> read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes);

/// The same, into a string (text files, request bodies).
Result<std::string, IoError> read_file_text(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace base
