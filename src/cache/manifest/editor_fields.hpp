#pragma once
// Editor, export and publish fields: what the edit bridge and the gallery
// publish record about a photo after its cull. None of these moves the
// status, except that withdrawing and stamping an upload do.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "base/time_fmt.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

using errors::ManifestError;
class Manifest;

namespace editor_fields {

base::Result<void, ManifestError> set_export_filename(const Manifest& manifest, std::string_view photo_id,
                                                      std::string_view stem);
base::Result<void, ManifestError> set_editor_rejected(const Manifest& manifest, std::string_view photo_id,
                                                      bool rejected);
/// A path that is not valid UTF-8 is refused (`Io`, nothing written):
/// stored as text it could only be a different path.
base::Result<void, ManifestError> set_edited_jpeg_path(const Manifest& manifest, std::string_view photo_id,
                                                       const std::filesystem::path& path);
/// Paths that are not valid UTF-8 are refused as above.
base::Result<void, ManifestError> set_edited_variant_paths(const Manifest& manifest, std::string_view photo_id,
                                                           std::string_view thumbnail_path,
                                                           std::string_view preview_path);
base::Result<void, ManifestError> set_gallery_photo_id(const Manifest& manifest, std::string_view photo_id,
                                                       std::string_view cloud_photo_id);
/// Withdraws the photo from the gallery when it still holds exactly this
/// cloud id: clears the upload fields and moves an uploaded photo back to
/// the furthest editor status it reached. False when nothing matched.
base::Result<bool, ManifestError> clear_gallery_photo_id(const Manifest& manifest, std::string_view photo_id,
                                                         std::string_view cloud_photo_id);
/// Marks the photo uploaded at `uploaded_at` with the hex SHA-256 of the
/// bytes sent.
base::Result<void, ManifestError> set_photo_uploaded(const Manifest& manifest, std::string_view photo_id,
                                                     base::time_fmt::Instant uploaded_at,
                                                     std::string_view published_source_sha256);
/// Never creates the engagement's state row.
base::Result<void, ManifestError> set_engagement_gallery_id(const Manifest& manifest, std::string_view engagement_id,
                                                            std::string_view cloud_gallery_id);

}  // namespace editor_fields
}  // namespace cache::manifest
