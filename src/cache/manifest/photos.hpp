#pragma once
// Photo insertion, lookup and listing in the manifest.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

class Manifest;

namespace photos {

/// A second insert of an existing id fails with SQLite's constraint error.
base::Result<void, ManifestError> insert_photo(const Manifest& manifest, const NewPhotoRow& photo);
/// Ascending by capture time (text order).
base::Result<std::vector<PhotoRow>, ManifestError> list_by_engagement(const Manifest& manifest,
                                                                      std::string_view engagement_id);
base::Result<std::optional<PhotoRow>, ManifestError> get_photo(const Manifest& manifest, std::string_view photo_id);
/// Every row whose export name matches, ignoring ASCII case.
base::Result<std::vector<PhotoRow>, ManifestError> get_by_export_filename(const Manifest& manifest,
                                                                          std::string_view engagement_id,
                                                                          std::string_view export_filename);
base::Result<void, ManifestError> update_status(const Manifest& manifest, std::string_view photo_id,
                                                PhotoStatus status);
/// An id that names no row is success with nothing changed.
base::Result<void, ManifestError> update_photo_metadata(const Manifest& manifest, std::string_view photo_id,
                                                        std::string_view capture_time,
                                                        const std::optional<std::string>& camera_serial,
                                                        std::string_view exif_json);
/// Deletes the listed photos of the engagement in one transaction; returns
/// how many rows went.
base::Result<std::uint64_t, ManifestError> delete_photos_by_ids(const Manifest& manifest,
                                                                std::string_view engagement_id,
                                                                const std::vector<std::string>& photo_ids);
/// The thumbnail and preview paths of every photo in the file, whatever its
/// engagement.
base::Result<std::vector<std::string>, ManifestError> list_derivative_paths(const Manifest& manifest);

}  // namespace photos
}  // namespace cache::manifest
