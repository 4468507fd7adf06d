#pragma once
// Where the seeding and resetting tools find the application's data: the
// data folder of the production build and the engagements' manifests in it.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"

namespace corpus {

/// The production build's identifier, which names its data folder.
inline constexpr std::string_view k_production_identifier = "com.lumenfold.photographer";

/// The data folder of the production build, found as the application finds
/// it (LUMENFOLD_DATA_DIR included), or none when it cannot be known.
std::optional<std::filesystem::path> default_app_data_dir();

/// <data dir>/"sessions".
std::filesystem::path sessions_root(const std::filesystem::path& app_data_dir);

/// <data dir>/"sessions"/<id>/"manifest.sqlite", or the store's
/// `InvalidEngagementId` for an id that is not a single safe path segment.
base::Result<std::filesystem::path, errors::ManifestError> session_manifest_path(
    const std::filesystem::path& app_data_dir, std::string_view engagement_id);

}  // namespace corpus
