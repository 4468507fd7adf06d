#pragma once
// One open connection to one engagement's manifest file. Opened per
// operation, used by one thread, never shared.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "cache/error.hpp"
#include "cache/manifest/open_registry.hpp"
#include "cache/manifest/types.hpp"
#include "cache/sqlite/connection.hpp"
#include "time_fmt.hpp"

namespace cache::manifest {

using error::ManifestError;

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
                                                            std::optional<time_fmt::Instant> finalized_at) const;
  base::Result<void, ManifestError> set_cull_reviewed_at(std::string_view engagement_id,
                                                         time_fmt::Instant reviewed_at) const;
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

 private:
  Manifest(std::optional<open_registry::OpenGuard> guard, sqlite::Connection connection)
      : guard_(std::move(guard)), connection_(std::move(connection)) {}

  // Declared first so that it is destroyed last: the connection closes
  // before the open count drops.
  std::optional<open_registry::OpenGuard> guard_;
  sqlite::Connection connection_;
};

}  // namespace cache::manifest
