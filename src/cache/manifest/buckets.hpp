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
#include "cache/manifest/cull_write_guard.hpp"
#include "cache/manifest/types.hpp"
#include "cache/sqlite/statement.hpp"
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
/// The same in an IMMEDIATE transaction that first asks `guard`: false, and
/// nothing written, when the run may no longer write.
base::Result<bool, ManifestError> write_bucket_verdicts_guarded(const Manifest& manifest,
                                                                const std::vector<CullVerdictRow>& verdicts,
                                                                const std::vector<BurstWrite>& bursts,
                                                                const CullWriteGuard& guard);
/// Leaves the verdict alone.
base::Result<void, ManifestError> update_bucket_assignment(const Manifest& manifest, std::string_view photo_id,
                                                           const std::optional<std::string>& student_id,
                                                           BucketConfidence confidence);
/// What a bucketing pass reads of one photo.
struct BucketingCandidate {
  std::string id;
  std::string capture_time;
  std::optional<std::string> camera_offset_id;
  bool published = false;  // it has a gallery photo id
  std::optional<BucketConfidence> bucket_confidence;
  bool operator==(const BucketingCandidate&) const = default;
};

/// The candidate form of a photo row.
BucketingCandidate bucketing_candidate(const PhotoRow& photo);

/// The engagement's photos as a bucketing pass reads them, in the order of
/// `photos::list_by_engagement` (ascending capture time, text order). Reads
/// only these columns, so that a pass over a large engagement does not build
/// every photo's whole row.
base::Result<std::vector<BucketingCandidate>, ManifestError> list_bucketing_candidates(
    const Manifest& manifest, std::string_view engagement_id);

/// `update_bucket_assignment` for many photos in a row on one prepared
/// statement: each write is still its own statement (autocommit), with its
/// own time stamp and log line, and fails as that operation does.
class BucketAssignmentWriter {
 public:
  static base::Result<BucketAssignmentWriter, ManifestError> prepare(const Manifest& manifest);
  base::Result<void, ManifestError> write(std::string_view photo_id, const std::optional<std::string>& student_id,
                                          BucketConfidence confidence);

 private:
  BucketAssignmentWriter(const Manifest& manifest, sqlite::Statement statement)
      : manifest_(&manifest), statement_(std::move(statement)) {}
  const Manifest* manifest_;
  sqlite::Statement statement_;
};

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
