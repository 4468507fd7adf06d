#pragma once
// Model downloads are written to "<name>.partial" and renamed when verified; a
// run that ends mid-download leaves the partial file behind. The start-up task
// removes those leftovers.
#include <cstdint>
#include <ctime>
#include <filesystem>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "lib/app_handle.hpp"

namespace imaging::model_install {

/// The folder "models" under the application data directory, created with its
/// parents when missing; `PathUnresolved` "app data dir" when the data
/// directory cannot be resolved, `FileIo` when the folder cannot be made.
base::Result<std::filesystem::path, errors::ImagingError> ensure_models_dir(const lib::AppHandle& app);

/// Deletes the files directly in `folder` whose extension is exactly "partial"
/// and whose last modification is earlier than `started`, so that a download
/// begun by the running process keeps its file. Returns how many it deleted;
/// every failure is logged (target "imaging::model_install") and skipped.
std::uint64_t sweep_partial_files_in_dir(const std::filesystem::path& folder, timespec started);

/// When this process started, as the wall clock read it.
timespec process_start_time();

}  // namespace imaging::model_install
