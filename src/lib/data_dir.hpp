#pragma once
// Where the application keeps its data.
#include <filesystem>

#include "base/result.hpp"
#include "cache/error.hpp"
#include "commands/manifest.hpp"
#include "lib/app_handle.hpp"

namespace lib {

/// Where this run's data directory comes from: the handle's configured
/// directory when it has one, else the usual lookup.
commands::manifest::DataDirSource data_dir_source(const AppHandle& app);

/// The application data directory of this run (see `app_data_dir`).
base::Result<std::filesystem::path, cache::error::ManifestError> app_data_dir_for(const AppHandle& app);

}  // namespace lib
