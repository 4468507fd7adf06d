#pragma once
// The command `scan_directory`: every regular file below a folder with its
// name, size and whether it is an image and a capture, so the interface can
// show what an import would take.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"

namespace lib {
class CommandTable;
}

namespace commands::scan {

struct FileInfo {
  std::string name;       // last component, invalid UTF-8 replaced by U+FFFD
  std::string path;       // the full path, converted the same way
  std::string extension;  // after the name's last dot, lower-cased; "" without one
  std::uint64_t size_bytes = 0;
  bool is_image = false;
  bool is_capture = false;
};

struct ScanDirectoryResponse {
  std::vector<FileInfo> files;
  std::uint64_t total_count = 0;
  std::uint64_t image_count = 0;
  std::uint64_t capture_count = 0;
};

/// Lists the regular files below `path` (hidden entries and links left out)
/// in natural order of their names, then by path. Fails with code
/// file_system: "Directory does not exist", "Path is not a directory" or
/// "Failed to read directory: {}".
base::Result<ScanDirectoryResponse, errors::CommandError> scan_directory_blocking(
    const std::filesystem::path& path);

/// The response as the interface receives it (compact JSON, keys in the
/// declared order).
std::string response_json(const ScanDirectoryResponse& response);

/// Adds `scan_directory` ("path": the folder, checked against the allowed
/// roots first) to the command table.
void register_scan_commands(lib::CommandTable& table);

}  // namespace commands::scan
