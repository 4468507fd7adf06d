#pragma once
// Camera bodies: whether each calibrated body was used for an engagement,
// what the engagement holds per body, and dropping a body's rows. Every
// operation is one autocommit statement. A body without a status row counts
// as used. The counts leave out bodies with nothing to count and photos
// without a body.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

class Manifest;

namespace camera_offsets {

base::Result<CameraOffsetStatus, ManifestError> get_camera_offset_status(const Manifest& manifest,
                                                                         std::string_view engagement_id,
                                                                         std::string_view camera_offset_id);
/// Ascending by camera offset id; bodies without a row are not listed.
base::Result<std::vector<std::pair<std::string, CameraOffsetStatus>>, ManifestError> list_camera_offset_statuses(
    const Manifest& manifest, std::string_view engagement_id);
base::Result<void, ManifestError> upsert_camera_offset_status(const Manifest& manifest, std::string_view engagement_id,
                                                              std::string_view camera_offset_id,
                                                              CameraOffsetStatus status);
base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError> count_photos_by_camera_offset(
    const Manifest& manifest, std::string_view engagement_id);
/// Distinct students per body.
base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError> count_students_by_camera_offset(
    const Manifest& manifest, std::string_view engagement_id);
/// Photos stored as unassigned per body; never-bucketed photos are not.
base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError> count_unassigned_photos_by_camera_offset(
    const Manifest& manifest, std::string_view engagement_id);
/// Removes rows only: files, status rows and session windows stay.
base::Result<std::uint64_t, ManifestError> delete_photos_by_camera_offset(const Manifest& manifest,
                                                                          std::string_view engagement_id,
                                                                          std::string_view camera_offset_id);

}  // namespace camera_offsets
}  // namespace cache::manifest
