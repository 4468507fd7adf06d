#pragma once
// One open connection to one engagement's manifest file. Opened per
// operation, used by one thread, never shared.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/time_fmt.hpp"
#include "cache/manifest/cloud_student_assignment.hpp"
#include "cache/manifest/open_registry.hpp"
#include "cache/manifest/types.hpp"
#include "cache/sqlite/connection.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

using errors::ManifestError;

class Manifest {
 public:
  /// Opens (creating when missing) the manifest at `path`, whose folder must
  /// exist. The first open of a file in this run checks its integrity,
  /// switches it to WAL and migrates it to the latest schema; a corrupt file
  /// is moved aside unless another connection holds it. Later opens of the
  /// same unchanged file take a fast path.
  static base::Result<Manifest, ManifestError> open(const std::filesystem::path& path);

  /// A private manifest at the latest schema that lives only in memory.
  static base::Result<Manifest, ManifestError> open_in_memory();

  Manifest(Manifest&&) noexcept = default;
  Manifest& operator=(Manifest&&) = delete;
  Manifest(const Manifest&) = delete;
  Manifest& operator=(const Manifest&) = delete;
  ~Manifest() = default;

  const sqlite::Connection& connection() const { return connection_; }

  // Engagement state. Updates that find no row fail with
  // `EngagementStateMissing`; every write stamps `updated_at`.
  base::Result<std::optional<EngagementStateRow>, ManifestError> get_engagement_state(
      std::string_view engagement_id) const;
  /// Creates the row as collecting; an existing row is left as it is.
  base::Result<void, ManifestError> insert_engagement_state(std::string_view engagement_id) const;
  /// Writes any state; `finalized_at` is set or replaced, never cleared.
  base::Result<void, ManifestError> update_engagement_state(std::string_view engagement_id, EngagementStateKind state,
                                                            std::optional<base::time_fmt::Instant> finalized_at) const;
  base::Result<void, ManifestError> set_cull_reviewed_at(std::string_view engagement_id,
                                                         base::time_fmt::Instant reviewed_at) const;
  base::Result<void, ManifestError> reset_recovery_attempts(std::string_view engagement_id) const;
  /// The counter as read right after the increment.
  base::Result<std::int64_t, ManifestError> increment_recovery_attempts(std::string_view engagement_id) const;
  /// Clears the outcome and zeroes the recovery counter.
  base::Result<void, ManifestError> clear_cull_outcome_for_retry(std::string_view engagement_id) const;
  base::Result<void, ManifestError> record_terminal_cull_outcome(std::string_view engagement_id,
                                                                 const CullOutcome& outcome) const;
  /// Back to collecting with every cull output of the engagement's photos
  /// discarded, in one transaction; refused for a finalized engagement.
  /// Returns the number of photo rows rewritten.
  base::Result<std::uint64_t, ManifestError> reset_cull_state_for_engagement(std::string_view engagement_id) const;
  /// Setting the marker keeps the publish counter; clearing it zeroes it.
  base::Result<void, ManifestError> set_publish_state(std::string_view engagement_id,
                                                      std::optional<PublishStateKind> state) const;
  base::Result<void, ManifestError> reset_publish_recovery_attempts(std::string_view engagement_id) const;
  base::Result<std::int64_t, ManifestError> increment_publish_recovery_attempts(std::string_view engagement_id) const;
  /// (engagement id, publish_recovery_attempts) of every row marked publishing.
  base::Result<std::vector<std::pair<std::string, std::int64_t>>, ManifestError> list_publishing_engagements() const;

  // Photos.
  /// A second insert of an existing id fails with SQLite's constraint error.
  base::Result<void, ManifestError> insert_photo(const NewPhotoRow& photo) const;
  /// Ascending by capture time (text order).
  base::Result<std::vector<PhotoRow>, ManifestError> list_by_engagement(std::string_view engagement_id) const;
  base::Result<std::optional<PhotoRow>, ManifestError> get_photo(std::string_view photo_id) const;
  /// Every row whose export name matches, ignoring ASCII case.
  base::Result<std::vector<PhotoRow>, ManifestError> get_by_export_filename(std::string_view engagement_id,
                                                                            std::string_view export_filename) const;
  base::Result<void, ManifestError> update_status(std::string_view photo_id, PhotoStatus status) const;
  /// An id that names no row is success with nothing changed.
  base::Result<void, ManifestError> update_photo_metadata(std::string_view photo_id, std::string_view capture_time,
                                                          const std::optional<std::string>& camera_serial,
                                                          std::string_view exif_json) const;
  /// Deletes the listed photos of the engagement in one transaction; returns
  /// how many rows went.
  base::Result<std::uint64_t, ManifestError> delete_photos_by_ids(std::string_view engagement_id,
                                                                  const std::vector<std::string>& photo_ids) const;

  // Verdicts. The photographer's operations store rating 5 for kept, -1 for
  // rejected and none otherwise, and mark every row they change as manually
  // decided.
  base::Result<void, ManifestError> update_cull_verdict(std::string_view photo_id, std::optional<double> cull_score,
                                                        CullDecision decision, std::optional<std::int64_t> xmp_rating,
                                                        const std::optional<std::string>& face_signals_json) const;
  /// Kept also demotes, in the same transaction, the other keepers of the
  /// photo's student and burst (none when either is unset).
  base::Result<void, ManifestError> override_pick(std::string_view photo_id, CullDecision decision) const;
  /// The keeper becomes rejected and the sibling kept, both or neither;
  /// `PhotoNotFound` names the id that missed.
  base::Result<void, ManifestError> promote_burst_sibling(std::string_view keeper_id,
                                                          std::string_view sibling_id) const;

  // Buckets.
  /// One bucket's verdicts and burst indexes in one transaction. A verdict
  /// for a missing photo undoes the whole call; a burst write for one is
  /// ignored.
  base::Result<void, ManifestError> write_bucket_verdicts_atomic(const std::vector<CullVerdictRow>& verdicts,
                                                                 const std::vector<BurstWrite>& bursts) const;
  /// Leaves the verdict alone.
  base::Result<void, ManifestError> update_bucket_assignment(std::string_view photo_id,
                                                             const std::optional<std::string>& student_id,
                                                             BucketConfidence confidence) const;
  /// Moves the photo by hand (protecting it from automatic bucketing) and
  /// puts its verdict back to pending.
  base::Result<void, ManifestError> manual_rebucket_photo(std::string_view photo_id,
                                                          const std::optional<std::string>& student_id) const;
  /// Takes every listed photo out of its bucket by hand, verdicts kept; a
  /// missing id undoes the whole call.
  base::Result<void, ManifestError> unassign_photos_keep_verdict(const std::vector<std::string>& photo_ids) const;
  /// Adopts the gallery's students for the engagement's published photos,
  /// matched by cloud photo id. Only rows whose student changes are written
  /// (and lose their burst); returns how many.
  base::Result<std::uint64_t, ManifestError> apply_cloud_student_assignments(
      std::string_view engagement_id, const std::vector<cache::manifest::CloudStudentAssignment>& entries) const;

  // Editor, export and publish fields. None of these moves the status,
  // except that withdrawing and stamping an upload do.
  base::Result<void, ManifestError> set_export_filename(std::string_view photo_id, std::string_view stem) const;
  base::Result<void, ManifestError> set_editor_rejected(std::string_view photo_id, bool rejected) const;
  /// A path that is not valid UTF-8 is refused (`Io`, nothing written):
  /// stored as text it could only be a different path.
  base::Result<void, ManifestError> set_edited_jpeg_path(std::string_view photo_id,
                                                         const std::filesystem::path& path) const;
  /// Paths that are not valid UTF-8 are refused as above.
  base::Result<void, ManifestError> set_edited_variant_paths(std::string_view photo_id,
                                                             std::string_view thumbnail_path,
                                                             std::string_view preview_path) const;
  base::Result<void, ManifestError> set_gallery_photo_id(std::string_view photo_id,
                                                         std::string_view cloud_photo_id) const;
  /// Withdraws the photo from the gallery when it still holds exactly this
  /// cloud id: clears the upload fields and moves an uploaded photo back to
  /// the furthest editor status it reached. False when nothing matched.
  base::Result<bool, ManifestError> clear_gallery_photo_id(std::string_view photo_id,
                                                           std::string_view cloud_photo_id) const;
  /// Marks the photo uploaded at `uploaded_at` with the hex SHA-256 of the
  /// bytes sent.
  base::Result<void, ManifestError> set_photo_uploaded(std::string_view photo_id, base::time_fmt::Instant uploaded_at,
                                                       std::string_view published_source_sha256) const;
  /// Never creates the engagement's state row.
  base::Result<void, ManifestError> set_engagement_gallery_id(std::string_view engagement_id,
                                                              std::string_view cloud_gallery_id) const;

  /// Deletes the photo's row only while it is still rejected (by the cull, or
  /// by the editor when `editor_variant`), and commits only when `trash`,
  /// run once with the deletion pending, succeeds; otherwise the row stays.
  base::Result<DeleteOutcome, ManifestError> delete_photo_transactional(std::string_view engagement_id,
                                                                        std::string_view photo_id,
                                                                        bool editor_variant,
                                                                        const TrashStep& trash) const;

  // Camera bodies. A body without a status row counts as used. The counts
  // leave out bodies with nothing to count and photos without a body.
  base::Result<CameraOffsetStatus, ManifestError> get_camera_offset_status(std::string_view engagement_id,
                                                                           std::string_view camera_offset_id) const;
  /// Ascending by camera offset id; bodies without a row are not listed.
  base::Result<std::vector<std::pair<std::string, CameraOffsetStatus>>, ManifestError> list_camera_offset_statuses(
      std::string_view engagement_id) const;
  base::Result<void, ManifestError> upsert_camera_offset_status(std::string_view engagement_id,
                                                                std::string_view camera_offset_id,
                                                                CameraOffsetStatus status) const;
  base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError> count_photos_by_camera_offset(
      std::string_view engagement_id) const;
  /// Distinct students per body.
  base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError> count_students_by_camera_offset(
      std::string_view engagement_id) const;
  /// Photos stored as unassigned per body; never-bucketed photos are not.
  base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError>
  count_unassigned_photos_by_camera_offset(std::string_view engagement_id) const;
  /// Removes rows only: files, status rows and session windows stay.
  base::Result<std::uint64_t, ManifestError> delete_photos_by_camera_offset(std::string_view engagement_id,
                                                                            std::string_view camera_offset_id) const;

  // Session windows fetched from the service.
  /// Ascending by student, then window start (text order).
  base::Result<std::vector<MobileSessionCacheRow>, ManifestError> list_mobile_sessions(
      std::string_view engagement_id) const;
  /// Inserts the window or replaces everything but its key, absent camera
  /// fields included.
  base::Result<void, ManifestError> upsert_mobile_session(const NewMobileSessionRow& row) const;
  /// Stamps the time of the last fetch, creating the engagement's state row
  /// when it has none.
  base::Result<void, ManifestError> update_last_mobile_session_fetch(std::string_view engagement_id,
                                                                     base::time_fmt::Instant fetched_at) const;

 private:
  Manifest(std::optional<open_registry::OpenGuard> guard, sqlite::Connection connection)
      : guard_(std::move(guard)), connection_(std::move(connection)) {}

  // Declared first so that it is destroyed last: the connection closes
  // before the open count drops.
  std::optional<open_registry::OpenGuard> guard_;
  sqlite::Connection connection_;
};

}  // namespace cache::manifest
