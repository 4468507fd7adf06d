/*
 * Prepares the models folder and removes partial downloads that an earlier run left in it. Age
 * decides: a partial file last changed before the given start time is an orphan, a later one may
 * belong to a running install. The sweep is best effort; it logs what it cannot read or remove,
 * goes on with the next entry and returns how many files it removed.
 */
#include "imaging/model_install/partial_download_sweep.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/io_error.hpp"
#include "command_kit/app_folders.hpp"
#include "error_redaction/home.hpp"
#include "logging/log.hpp"

namespace imaging::model_install {
namespace {

constexpr std::string_view k_target = "imaging::model_install";

timespec wall_clock_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Read while static data is initialised, before any command can start a
// download.
const timespec k_process_start = wall_clock_now();

// Nanoseconds count only within the same second: 5 s 900 ns is earlier than 6 s 100 ns. Equal
// times are not earlier.
bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void warn_sweep_failed(const std::filesystem::path& path, int err) {
  LF_WARN(k_target, "failed to sweep partial file " + error_redaction::redact_user_path(path) + ": " +
                        base::IoError::from_errno(err).message());
}

}  // namespace

timespec process_start_time() { return k_process_start; }

base::Result<std::filesystem::path, errors::ImagingError> ensure_models_dir(const lib::AppHandle& app) {
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) return base::fail(errors::ImagingError(errors::ImagingError::PathUnresolved{"app data dir"}));
  auto models = std::move(data_dir).value() / "models";
  std::error_code ec;
  // A folder that already exists is no error, so this can be called before every install.
  std::filesystem::create_directories(models, ec);
  if (ec) return base::fail(errors::ImagingError(base::IoError::from_code(ec)));
  return models;
}

std::uint64_t sweep_partial_files_in_dir(const std::filesystem::path& folder, timespec started) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) {
    LF_WARN(k_target, "skipping partial-file sweep: " + base::IoError::from_code(ec).message());
    return 0;
  }
  std::uint64_t count = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    // Only the last extension counts: "a.onnx.partial" is a candidate, the finished "a.onnx" is
    // not.
    if (path.extension() != ".partial") continue;
    struct stat info {};
    // `lstat` judges a link by its own time, in keeping with `unlink`, which removes the link and
    // not its target.
    if (::lstat(path.c_str(), &info) != 0) {
      warn_sweep_failed(path, errno);
      continue;
    }
    if (!earlier(info.st_mtim, started)) continue;  // written by this run: an install in progress
    if (::unlink(path.c_str()) != 0) {
      warn_sweep_failed(path, errno);
      continue;
    }
    ++count;
    LF_INFO(k_target, "swept orphaned partial download: " + error_redaction::redact_user_path(path));
  }
  // A failed step ends the loop and leaves its error in `ec`; the files removed up to then are
  // still counted.
  if (ec) LF_WARN(k_target, "partial-file sweep read error: " + base::IoError::from_code(ec).message());
  return count;
}

}  // namespace imaging::model_install
