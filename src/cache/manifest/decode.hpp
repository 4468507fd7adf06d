#pragma once
// Row decoders: one result row to one record, or the SQLite layer's
// row-read error of the first column that does not decode.
#include <array>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/manifest_error.hpp"

namespace cache::sqlite {
class Statement;
}

namespace cache::manifest::decode {

using errors::SqliteError;

/// An error that is only a text, for the one decoder failure that is not an
/// enumeration error.
struct StringError {
  std::string text;
  /// The text itself.
  const std::string& message() const { return text; }
  /// `StringError("text")`.
  std::string debug() const;
};

/// The 30 columns every whole-row photo read selects, in this order.
inline constexpr std::array<std::string_view, 30> k_photo_columns = {
    "id",
    "engagement_id",
    "staging_path",
    "thumbnail_path",
    "preview_path",
    "capture_time",
    "camera_serial",
    "exif_json",
    "camera_offset_id",
    "burst_index",
    "cluster_id",
    "cull_score",
    "cull_decision",
    "status",
    "edited_jpeg_path",
    "uploaded_at",
    "created_at",
    "updated_at",
    "bucket_student_id",
    "bucket_confidence",
    "xmp_rating",
    "face_signals_json",
    "ingest_mode",
    "export_filename",
    "editor_rejected",
    "edited_thumbnail_path",
    "edited_preview_path",
    "gallery_photo_id",
    "manually_decided",
    "published_source_sha256",
};

/// The photo column list joined with ", ".
const std::string& photo_column_list();

/// Where each photo column sits in one statement's result. Resolving the
/// names once per statement keeps a long listing from searching them per row.
struct PhotoColumns {
  std::array<int, 30> index{};
  static base::Result<PhotoColumns, SqliteError> resolve(const sqlite::Statement& statement);
};

/// Reads the 30 photo columns by name, in photo column list order.
base::Result<PhotoRow, SqliteError> photo_row_from_sqlite(const sqlite::Statement& row);
base::Result<PhotoRow, SqliteError> photo_row_from_sqlite(const sqlite::Statement& row, const PhotoColumns& columns);

/// Reads positions 0 to 7 in order.
base::Result<MobileSessionCacheRow, SqliteError> mobile_session_row_from_sqlite(const sqlite::Statement& row);

/// Reads and parses position 4 (`cull_outcome`) first, then 0 to 3 and 5 to 11.
base::Result<EngagementStateRow, SqliteError> engagement_state_row_from_sqlite(const sqlite::Statement& row);

// Column readers of the stored enumerations: not TEXT is the invalid-type
// error, bad UTF-8 the UTF-8 error, an out-of-set text the conversion error
// wrapping `InvalidStoredValue`.
base::Result<PhotoStatus, SqliteError> read_photo_status(const sqlite::Statement& row, int index);
base::Result<CullDecision, SqliteError> read_cull_decision(const sqlite::Statement& row, int index);
base::Result<std::optional<BucketConfidence>, SqliteError> read_bucket_confidence(const sqlite::Statement& row,
                                                                                   int index);
base::Result<EngagementStateKind, SqliteError> read_engagement_state_kind(const sqlite::Statement& row, int index);
base::Result<IngestMode, SqliteError> read_ingest_mode(const sqlite::Statement& row, int index);
base::Result<CameraOffsetStatus, SqliteError> read_camera_offset_status(const sqlite::Statement& row, int index);
base::Result<std::optional<PublishStateKind>, SqliteError> read_publish_state(const sqlite::Statement& row,
                                                                               int index);

}  // namespace cache::manifest::decode
