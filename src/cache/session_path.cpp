/*
 * Builds the per-engagement folder paths and refuses an id that is not a plain name before it can
 * become part of one. Both folder builders go through under, which runs the check first.
 */
#include "cache/session_path.hpp"

namespace cache::session_path {

namespace {

constexpr std::size_t k_max_engagement_id_bytes = 128;

base::Result<std::filesystem::path, errors::ManifestError> under(const std::filesystem::path& data_dir,
                                                               std::string_view folder,
                                                               std::string_view engagement_id) {
  // Must come before the join: operator/ drops data_dir when the right side is absolute, and a
  // ".." segment would lead out of the folder.
  if (!is_valid_engagement_id(engagement_id)) return base::fail(errors::ManifestError::InvalidEngagementId{});
  return data_dir / folder / engagement_id;
}

}  // namespace

bool is_valid_engagement_id(std::string_view engagement_id) {
  // The limit is inclusive: 128 bytes pass, 129 fail.
  if (engagement_id.empty() || engagement_id.size() > k_max_engagement_id_bytes) return false;
  for (const char c : engagement_id) {
    // Dots and slashes are left out, so ".." and "a/b" fail; bytes above 127 match no range
    // whether char is signed or not.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

base::Result<std::filesystem::path, errors::ManifestError> session_dir(const std::filesystem::path& data_dir,
                                                                     std::string_view engagement_id) {
  return under(data_dir, "sessions", engagement_id);
}

base::Result<std::filesystem::path, errors::ManifestError> gallery_src_dir(const std::filesystem::path& data_dir,
                                                                         std::string_view engagement_id) {
  return under(data_dir, "gallery-src", engagement_id);
}

}  // namespace cache::session_path
