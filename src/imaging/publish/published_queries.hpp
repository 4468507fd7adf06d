#pragma once
// The read-only questions the interface asks about what is
// published: photos whose edited JPEG changed since its upload (republish),
// published photos that left the publish set (unpublish), local photos by
// cloud id, and the published photos' students. The selectors are pure
// functions of an engagement's rows; the works open nothing themselves
// except `photos_by_cloud_ids_at`, which may render a RAW's gallery source.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/command_error.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {
class Manifest;
}
namespace platform {
class RawRenderer;
}

namespace imaging::publish::gallery_publish {

using cache::manifest::PhotoRow;

struct RepublishPhoto {
  std::string cloud_photo_id;
  std::string photo_id;
  std::uint64_t size_bytes = 0;
  std::string filename;
  std::string content_md5;
  bool operator==(const RepublishPhoto&) const = default;
};

struct UnpublishPhoto {
  std::string cloud_photo_id;
  std::string photo_id;
  bool operator==(const UnpublishPhoto&) const = default;
};

struct PublishedPhotoByCloudId {
  std::string cloud_photo_id;
  std::string photo_id;
  std::string source_path;
  std::uint64_t size_bytes = 0;
  std::string filename;
  bool operator==(const PublishedPhotoByCloudId&) const = default;
};

struct PublishedPhotoAssignment {
  std::string cloud_photo_id;
  std::string photo_id;
  std::string filename;
  std::optional<std::string> student_id;
  bool operator==(const PublishedPhotoAssignment&) const = default;
};

// Keys in the order of the fields, camelCase.
void to_json(nlohmann::ordered_json& out, const RepublishPhoto& photo);
void to_json(nlohmann::ordered_json& out, const UnpublishPhoto& photo);
void to_json(nlohmann::ordered_json& out, const PublishedPhotoByCloudId& photo);
void to_json(nlohmann::ordered_json& out, const PublishedPhotoAssignment& photo);

/// A path's lower-case hexadecimal SHA-256, or nothing when it cannot be read
/// (the function logs why).
using Sha256Of = std::function<std::optional<std::string>(const std::string& path)>;

/// Published kept photos not rejected in the editor whose edited JPEG hashes
/// to something else than their stamp (or that have no stamp); an unreadable
/// edited JPEG is logged and skipped.
std::vector<const PhotoRow*> photos_needing_republish(const std::vector<PhotoRow>& rows, const Sha256Of& sha256_of);

/// Published photos outside the publish set.
std::vector<const PhotoRow*> photos_to_unpublish(const std::vector<PhotoRow>& rows);

/// Rows whose cloud id is one of `cloud_ids` (exact match), whatever their
/// decision.
std::vector<const PhotoRow*> photos_by_cloud_ids(const std::vector<PhotoRow>& rows,
                                                 const std::set<std::string, std::less<>>& cloud_ids);

/// The name a published photo's student assignment is shown under: its
/// export name with ".jpg", else its capture file's own name (a RAW keeps its
/// extension), else the whole capture path.
std::string assignment_filename(const PhotoRow& row);

/// One record per published row, whatever its decision.
std::vector<PublishedPhotoAssignment> published_photo_assignments(const std::vector<PhotoRow>& rows);

/// The work of `get_republish_photos`.
base::Result<std::vector<RepublishPhoto>, errors::ManifestError> republish_photos(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

/// The work of `get_unpublish_photos`.
base::Result<std::vector<UnpublishPhoto>, errors::ManifestError> unpublish_photos(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

/// The work of `get_photos_by_cloud_ids`: opens the engagement's existing
/// manifest under `data_dir`; may render gallery sources.
base::Result<std::vector<PublishedPhotoByCloudId>, errors::CommandError> photos_by_cloud_ids_at(
    const std::filesystem::path& data_dir, std::string_view engagement_id, const std::vector<std::string>& cloud_ids,
    const platform::RawRenderer* renderer);

/// The work of `get_published_photo_assignments`.
base::Result<std::vector<PublishedPhotoAssignment>, errors::ManifestError> photo_assignments(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

}  // namespace imaging::publish::gallery_publish
