#pragma once
// Where the application keeps its data.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "cache/error.hpp"
#include "lib/app_handle.hpp"

namespace lib {

inline constexpr std::string_view k_app_identifier = "com.lumenfold.photographer";

/// The application data directory: the handle's configured directory, else
/// $LUMENFOLD_DATA_DIR, else the XDG data home (or ~/.local/share) joined with
/// the application identifier. AppDataDirUnavailable when none can be found.
base::Result<std::filesystem::path, cache::error::ManifestError> app_data_dir_for(const AppHandle& app);

}  // namespace lib
