#pragma once
// Student buckets: the cull's per-bucket verdict writes and every way a
// photo's bucket changes (automatic, by hand, from the gallery).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/cloud_student_assignment.hpp"
#include "cache/manifest/types.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

class Manifest;

namespace buckets {

/// One bucket's verdicts and burst indexes in one transaction. A verdict
/// for a missing photo undoes the whole call; a burst write for one is
/// ignored.
base::Result<void, ManifestError> write_bucket_verdicts_atomic(const Manifest& manifest,
                                                               const std::vector<CullVerdictRow>& verdicts,
                                                               const std::vector<BurstWrite>& bursts);
/// Leaves the verdict alone.
base::Result<void, ManifestError> update_bucket_assignment(const Manifest& manifest, std::string_view photo_id,
                                                           const std::optional<std::string>& student_id,
                                                           BucketConfidence confidence);
/// Moves the photo by hand (protecting it from automatic bucketing) and
/// puts its verdict back to pending.
base::Result<void, ManifestError> manual_rebucket_photo(const Manifest& manifest, std::string_view photo_id,
                                                        const std::optional<std::string>& student_id);
/// Takes every listed photo out of its bucket by hand, verdicts kept; a
/// missing id undoes the whole call.
base::Result<void, ManifestError> unassign_photos_keep_verdict(const Manifest& manifest,
                                                               const std::vector<std::string>& photo_ids);
/// Adopts the gallery's students for the engagement's published photos,
/// matched by cloud photo id. Only rows whose student changes are written
/// (and lose their burst); returns how many.
base::Result<std::uint64_t, ManifestError> apply_cloud_student_assignments(
    const Manifest& manifest, std::string_view engagement_id, const std::vector<CloudStudentAssignment>& entries);

}  // namespace buckets
}  // namespace cache::manifest
