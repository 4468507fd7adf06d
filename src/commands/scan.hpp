#pragma once
// The command `scan_directory`: every regular file below a folder with its
// name, size and whether it is an image and a capture, so the interface can
// show what an import would take.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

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

/// The response as the interface receives it, keys in the declared order.
void to_json(nlohmann::ordered_json& out, const ScanDirectoryResponse& response);

/// `to_json`'s value as compact text.
std::string response_json(const ScanDirectoryResponse& response);

/// The body of `scan_directory`: `path` is checked against the allowed roots
/// (the data and cache folders, the picked roots) before it is read.
runtime::Task<lib::CommandResult> scan_directory(lib::AppHandle app, std::string path);

}  // namespace commands::scan
