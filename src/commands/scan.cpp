/*
 * Lists the source files of a folder with their size, type flags and totals. The command resolves
 * the path first, then scan_directory_blocking checks the folder, walks it, marks captures, sorts
 * and counts. Two parallel vectors carry the walk's results, and their indexes must match until
 * the captures are marked, so sorting comes after that. The response is serialised with a fixed
 * key order.
 */
#include "commands/scan.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/home_dir.hpp"
#include "base/io_error.hpp"
#include "base/utf8.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/ipc_path.hpp"
#include "imaging/media/io_error_kind.hpp"
#include "imaging/media/natural_order.hpp"
#include "imaging/media/path_parts.hpp"
#include "imaging/media/scanner.hpp"
#include "logging/log.hpp"

namespace commands::scan {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;
namespace media = imaging::media;

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::commands::scan";

CommandError file_system(std::string_view message) { return CommandError(CommandErrorCode::FileSystem, message); }

// The root locale keeps the result the same for every user language: "TIFF" gives "tiff" even
// where Turkish rules would produce a dotless i.
std::string lower_case(const std::string& text) {
  std::string lowered;
  icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered;
}

// Text fields are made valid UTF-8 for JSON, while the image test gets the original path.
// is_capture is not set here, because it depends on the other files of the scan.
FileInfo describe(const std::filesystem::path& file, std::uint64_t size) {
  const auto& text = file.native();
  FileInfo info;
  info.name = base::utf8_lossy(media::path_parts::file_name(text).value_or(""));
  info.path = base::utf8_lossy(text);
  info.extension = lower_case(base::utf8_lossy(media::path_parts::extension(text).value_or("")));
  info.size_bytes = size;
  info.is_image = media::scanner::is_image_file(file);
  return info;
}

// The check against the allowed roots happens here; scan_directory_blocking takes whatever path it
// is given.
base::Result<ScanDirectoryResponse, CommandError> guarded_scan(const lib::AppHandle& app, const std::string& path) {
  auto resolved = ipc_path::resolve_app_path(app, path);
  if (!resolved) return base::fail(std::move(resolved).error());
  return scan_directory_blocking(resolved.value());
}

}  // namespace

base::Result<ScanDirectoryResponse, CommandError> scan_directory_blocking(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a directory is accepted.
  if (::stat(path.c_str(), &info) != 0) return base::fail(file_system("Directory does not exist"));
  if (!S_ISDIR(info.st_mode)) return base::fail(file_system("Path is not a directory"));
  // Opened once just to learn whether it can be read, so that a folder without permission gives an
  // error with the system's reason before the walk begins.
  if (DIR* probe = ::opendir(path.c_str()); probe != nullptr) {
    ::closedir(probe);
  } else {
    return base::fail(file_system("Failed to read directory: " + base::IoError::from_errno(errno).message()));
  }

  ScanDirectoryResponse response;
  std::vector<std::filesystem::path> paths;
  auto walk = media::scanner::walk_source_files(path);
  while (auto file = walk.next()) {
    struct stat file_info {};
    // lstat does not follow links: for a symbolic link the size is that of the link itself. A file
    // that vanished since it was listed is skipped, and the scan goes on.
    if (::lstat(file->c_str(), &file_info) != 0) {
      LF_WARN(k_log_target, "Skipping source entry with unreadable metadata: " + media::describe_io_kind(errno) + ": " +
                                base::display_path(*file));
      continue;
    }
    // Both vectors grow together, and a skipped file enters neither. describe has to run before
    // the path is moved away.
    response.files.push_back(describe(*file, static_cast<std::uint64_t>(file_info.st_size)));
    paths.push_back(std::move(*file));
  }

  media::scanner::CapturePairing pairing;
  // All paths are offered before the first question is asked, since the answer for one file may
  // depend on another that the walk returned later.
  for (const auto& p : paths) pairing.add_if_raw(p);
  for (std::size_t i = 0; i < paths.size(); ++i) response.files[i].is_capture = pairing.is_capture(paths[i]);

  // Where natural_compare finds two names equal, the byte order of their paths decides, so the
  // result does not depend on the order of the walk.
  std::stable_sort(response.files.begin(), response.files.end(), [](const FileInfo& a, const FileInfo& b) {
    const auto order = media::natural_compare(a.name, b.name);
    if (order != 0) return order < 0;
    return a.path < b.path;
  });
  response.total_count = response.files.size();
  // Counted from the final list, so skipped files appear in no total. A file with both flags adds
  // to both counts.
  for (const auto& f : response.files) {
    response.image_count += f.is_image ? 1 : 0;
    response.capture_count += f.is_capture ? 1 : 0;
  }
  return response;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the output.
void to_json(nlohmann::ordered_json& out, const ScanDirectoryResponse& response) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const auto& f : response.files) {
    nlohmann::ordered_json entry;
    entry["name"] = f.name;
    entry["path"] = f.path;
    entry["extension"] = f.extension;
    entry["size_bytes"] = f.size_bytes;
    entry["is_image"] = f.is_image;
    entry["is_capture"] = f.is_capture;
    files.push_back(std::move(entry));
  }
  out = nlohmann::ordered_json::object();
  out["files"] = std::move(files);
  out["total_count"] = response.total_count;
  out["image_count"] = response.image_count;
  out["capture_count"] = response.capture_count;
}

// dump() throws on invalid UTF-8 by default; the lossy conversions in describe keep a scanned
// response from reaching that.
std::string response_json(const ScanDirectoryResponse& response) { return nlohmann::ordered_json(response).dump(); }

runtime::Task<lib::CommandResult> scan_directory(lib::AppHandle app, std::string path) {
  // No data folder is needed: without one, the other roots still apply.
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] { return guarded_scan(app, path); });
}

}  // namespace commands::scan
