/*
 * Holds up to three fixed paths and hands out copies; a missing data folder becomes an error,
 * while missing cache and log folders stay empty optionals.
 */
#include "platform/app_folders.hpp"

namespace platform {

FixedAppFolders::FixedAppFolders(std::filesystem::path data, std::optional<std::filesystem::path> cache,
                                 std::optional<std::filesystem::path> logs)
    : data_(std::move(data)), cache_(std::move(cache)), logs_(std::move(logs)) {}

base::Result<std::filesystem::path, errors::ManifestError> FixedAppFolders::data_dir() const {
  if (!data_) return base::fail(errors::ManifestError::AppDataDirUnavailable{"no data folder was given"});
  return *data_;
}

}  // namespace platform
