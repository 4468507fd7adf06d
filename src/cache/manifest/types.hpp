#pragma once
// The records the manifest store moves between rows and memory, and the
// small enumerations it stores as text.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

using errors::ManifestError;

// Each enumeration's stored text is also its display text and, where it has
// one, its JSON string. Declaration order is fixed: the first value is the
// first variant.
enum class PhotoStatus : std::uint8_t { Ingested, ExportedForEditor, Edited, Uploaded };
enum class CullDecision : std::uint8_t { Pending, Kept, Rejected, Undecided };
enum class BucketConfidence : std::uint8_t { High, Unassigned, ManualOverride };
enum class EngagementStateKind : std::uint8_t { Collecting, Finalizing, Finalized };
enum class IngestMode : std::uint8_t { Copy, Reference };
enum class CameraOffsetStatus : std::uint8_t { Used, NotUsed };
enum class PublishStateKind : std::uint8_t { Publishing };

std::string_view to_text(PhotoStatus value);
std::string_view to_text(CullDecision value);
std::string_view to_text(BucketConfidence value);
std::string_view to_text(EngagementStateKind value);
std::string_view to_text(IngestMode value);
std::string_view to_text(CameraOffsetStatus value);
std::string_view to_text(PublishStateKind value);

/// Variant names of the enumerations that log lines print in debug form.
std::string_view debug_name(PhotoStatus value);
std::string_view debug_name(BucketConfidence value);
std::string_view debug_name(PublishStateKind value);

// Exact match (case-sensitive, no trimming); anything else is
// `InvalidStoredValue` naming the enumeration's label and the whole text.
base::Result<PhotoStatus, ManifestError> parse_photo_status(std::string_view text);
base::Result<CullDecision, ManifestError> parse_cull_decision(std::string_view text);
base::Result<BucketConfidence, ManifestError> parse_bucket_confidence(std::string_view text);
base::Result<EngagementStateKind, ManifestError> parse_engagement_state_kind(std::string_view text);

/// One row of `photos`, fields in the order of its JSON object.
struct PhotoRow {
  std::string id;
  std::string engagement_id;
  std::string staging_path;
  std::string thumbnail_path;
  std::string preview_path;
  std::string capture_time;
  std::optional<std::string> camera_serial;
  std::string exif_json;
  std::optional<std::string> camera_offset_id;
  std::optional<std::int64_t> burst_index;
  std::optional<std::string> cluster_id;
  std::optional<double> cull_score;
  CullDecision cull_decision = CullDecision::Pending;
  PhotoStatus status = PhotoStatus::Ingested;
  std::optional<std::string> edited_jpeg_path;
  std::optional<std::string> export_filename;
  std::optional<bool> editor_rejected;
  std::optional<std::string> edited_thumbnail_path;
  std::optional<std::string> edited_preview_path;
  std::optional<std::string> uploaded_at;
  std::optional<std::string> gallery_photo_id;
  std::optional<std::string> published_source_sha256;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> bucket_student_id;
  std::optional<BucketConfidence> bucket_confidence;
  std::optional<std::int64_t> xmp_rating;
  std::optional<std::string> face_signals_json;
  IngestMode ingest_mode = IngestMode::Copy;
  bool manually_decided = false;

  bool operator==(const PhotoRow&) const = default;
};

/// A photo to insert. Time stamps and the cull, edit and publish columns
/// are not part of it: the insert stamps the former and leaves the latter to
/// their defaults.
struct NewPhotoRow {
  std::string id;
  std::string engagement_id;
  std::string staging_path;
  std::string thumbnail_path;
  std::string preview_path;
  std::string capture_time;
  std::optional<std::string> camera_serial;
  std::string exif_json;
  std::optional<std::string> camera_offset_id;
  IngestMode ingest_mode = IngestMode::Copy;
};

/// The terminal result of one cull run, stored and sent as JSON tagged by
/// "kind".
struct CullOutcome {
  struct Succeeded {
    std::vector<std::string> low_coverage_bucket_student_ids;
    bool operator==(const Succeeded&) const = default;
  };
  struct SkippedModelMissing {
    std::string reason;
    bool operator==(const SkippedModelMissing&) const = default;
  };
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };
  struct RuntimeMissing {
    bool operator==(const RuntimeMissing&) const = default;
  };
  struct Failed {
    std::string reason;
    bool operator==(const Failed&) const = default;
  };
  using Value = std::variant<Succeeded, SkippedModelMissing, Cancelled, RuntimeMissing, Failed>;
  Value value;

  bool operator==(const CullOutcome&) const = default;
};

/// One row of `engagement_state`, fields in the order the read selects them.
struct EngagementStateRow {
  std::string engagement_id;
  EngagementStateKind state = EngagementStateKind::Collecting;
  std::optional<std::string> finalized_at;
  std::optional<std::string> last_mobile_session_fetch_at;
  std::optional<CullOutcome> cull_outcome;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> cull_reviewed_at;
  std::optional<std::string> gallery_id;
  std::int64_t recovery_attempts = 0;
  std::optional<PublishStateKind> publish_state;
  std::int64_t publish_recovery_attempts = 0;

  bool operator==(const EngagementStateRow&) const = default;
};

/// One cached session window of one student, as read.
struct MobileSessionCacheRow {
  std::string engagement_id;
  std::string student_id;
  std::string window_start;
  std::string window_end;
  std::optional<std::string> camera_serial;
  double camera_offset_seconds = 0;
  std::optional<std::string> camera_offset_id;
  std::string fetched_at;

  bool operator==(const MobileSessionCacheRow&) const = default;
};

/// One cached session window of one student, as written.
struct NewMobileSessionRow {
  std::string engagement_id;
  std::string student_id;
  std::string window_start;
  std::string window_end;
  std::optional<std::string> camera_serial;
  double camera_offset_seconds = 0;
  std::optional<std::string> camera_offset_id;
  std::string fetched_at;
};

/// One photo's verdict as a cull writes it.
struct CullVerdictRow {
  std::string photo_id;
  std::optional<double> cull_score;
  CullDecision cull_decision = CullDecision::Pending;
  std::optional<std::int64_t> xmp_rating;
  std::optional<std::string> face_signals_json;
};

/// One photo's place in a burst as a cull writes it; an absent index clears it.
struct BurstWrite {
  std::string photo_id;
  std::optional<std::int64_t> burst_index;
};

/// The caller's move of a photo's files to the Trash, run while the row's
/// deletion is still uncommitted: success, or failure with a message text.
using TrashStep = std::function<base::Result<void, std::string>()>;

/// How a transactional delete of a rejected photo ended, short of a
/// manifest error.
struct DeleteOutcome {
  /// The row is gone and the trash step succeeded.
  struct Deleted {
    bool operator==(const Deleted&) const = default;
  };
  /// No row of the engagement with that id is rejected any more; the trash
  /// step was not run.
  struct NoLongerMatches {
    bool operator==(const NoLongerMatches&) const = default;
  };
  /// The trash step failed with `message`; the row is as it was.
  struct TrashFailed {
    std::string message;
    bool operator==(const TrashFailed&) const = default;
  };
  using Value = std::variant<Deleted, NoLongerMatches, TrashFailed>;
  Value value;

  bool operator==(const DeleteOutcome&) const = default;
};

}  // namespace cache::manifest
