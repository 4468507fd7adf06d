#pragma once
// The delete of a rejected photo that leaves the manifest only together with
// its files: the row goes when the files reached the Trash and the photo is
// still rejected at that moment.
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

class Manifest;

namespace delete_photo {

/// Deletes the photo's row only while it is still rejected (by the cull, or
/// by the editor when `editor_variant`), and commits only when `trash`,
/// run once with the deletion pending, succeeds; otherwise the row stays.
base::Result<DeleteOutcome, ManifestError> delete_photo_transactional(const Manifest& manifest,
                                                                      std::string_view engagement_id,
                                                                      std::string_view photo_id, bool editor_variant,
                                                                      const TrashStep& trash);

}  // namespace delete_photo
}  // namespace cache::manifest
