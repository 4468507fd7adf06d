#pragma once
// Per-engagement folders under the application data directory. Every use of
// an engagement id in a path goes through the check here.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"

namespace cache::session_path {

/// 1 to 128 bytes, each an ASCII letter, an ASCII digit, '-' or '_': a
/// single path segment that can name nothing but itself.
bool is_valid_engagement_id(std::string_view engagement_id);

/// <data dir>/"sessions"/<id>, or `InvalidEngagementId`. Touches nothing on disk.
base::Result<std::filesystem::path, errors::ManifestError> session_dir(const std::filesystem::path& data_dir,
                                                                     std::string_view engagement_id);

/// <data dir>/"gallery-src"/<id>, or `InvalidEngagementId`. Touches nothing on disk.
base::Result<std::filesystem::path, errors::ManifestError> gallery_src_dir(const std::filesystem::path& data_dir,
                                                                         std::string_view engagement_id);

}  // namespace cache::session_path
