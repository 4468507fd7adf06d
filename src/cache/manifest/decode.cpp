/*
 * Turns the current row of a SQLite statement into a typed record, column by column, and stops at
 * the first column that fails. Photo rows are found by column name through a resolved index table,
 * while session and engagement state rows are read by fixed position. All three feed their column
 * reads through one small reader that either fills a field or keeps the error. Enumerations are
 * stored as text and go through two shared templates, one for required columns and one for
 * nullable ones. The decoders don't step the statement, so the caller must already be on a row.
 */
#include "cache/manifest/decode.hpp"

#include "base/utf8.hpp"
#include "cache/manifest/stored_enum.hpp"
#include "cache/manifest/types_json.hpp"
#include "cache/sqlite/statement.hpp"

namespace cache::manifest::decode {

namespace {

// Fetches the column as a text view and parses it right away, so no string is copied for the
// lookup.
template <class E>
base::Result<E, SqliteError> read_enum(const sqlite::Statement& row, int index) {
  auto text = row.text_view(index);
  if (!text) return base::fail(std::move(text).error());
  auto parsed = parse_stored<E>(*text);
  // The conversion error carries the column index along with the parser's message, so a bad stored
  // value can be traced to its column.
  if (!parsed) return base::fail(SqliteError::conversion("Text", index, parsed.error().message()));
  return *parsed;
}

// Only SQL NULL becomes an empty optional. A text that is present but unknown is still an error,
// so bad data isn't mistaken for an absent value.
template <class E>
base::Result<std::optional<E>, SqliteError> read_optional_enum(const sqlite::Statement& row, int index) {
  if (row.column_is_null(index)) return std::optional<E>();
  auto value = read_enum<E>(row, index);
  if (!value) return base::fail(std::move(value).error());
  return std::optional<E>(*value);
}

// Assigns a read value to a field, or leaves the first error in `failure`.
struct Reader {
  // Empty until a take fails, and set whenever one returns false; the decoders rely on this when
  // they dereference it.
  std::optional<SqliteError> failure;

  // Returns a bool so that calls can be chained with &&. The chain stops at the first false, so
  // later columns are not even read and can't replace the stored error. On failure the field keeps
  // its previous value.
  template <class T>
  bool take(base::Result<T, SqliteError>&& result, T& field) {
    if (!result) {
      failure = std::move(result).error();
      return false;
    }
    field = std::move(result).value();
    return true;
  }
};

}  // namespace

std::string StringError::debug() const { return "StringError(" + base::debug_quote(text) + ")"; }

const std::string& photo_column_list() {
  // Built on the first call and shared afterwards, which is why a reference can be returned.
  // Initialization of a function-local static is thread-safe.
  static const std::string list = [] {
    std::string out;
    for (const auto name : k_photo_columns) {
      if (!out.empty()) out += ", ";
      out += name;
    }
    return out;
  }();
  return list;
}

// Run once the statement is prepared; it looks only at column names and needs no row. The table it
// returns fits only statements with the same column layout.
base::Result<PhotoColumns, SqliteError> PhotoColumns::resolve(const sqlite::Statement& statement) {
  PhotoColumns columns;
  // The photo reads select the list in order, so the expected position is
  // tried first.
  for (std::size_t i = 0; i < k_photo_columns.size(); ++i) {
    const int guess = static_cast<int>(i);
    // The count is tested first so that column_name is not asked for a position past the result.
    // If a query puts one extra column in front, position 0 doesn't match "id", and the search
    // below finds it at 1.
    if (guess < statement.column_count() && statement.column_name(guess) == k_photo_columns[i]) {
      columns.index[i] = guess;
      continue;
    }
    const int found = statement.column_index(k_photo_columns[i]);
    // A missing photo column is an error even if the caller wouldn't use it, because a record is
    // only built from the full list.
    if (found < 0)
      return base::fail(SqliteError::engine(25 /* SQLITE_RANGE */,
                                            "Invalid column name: " + std::string(k_photo_columns[i])));
    columns.index[i] = found;
  }
  return columns;
}

// Resolves the columns on every call, which suits a single row. A loop over many rows should
// resolve once and use the overload that takes the table.
base::Result<PhotoRow, SqliteError> photo_row_from_sqlite(const sqlite::Statement& row) {
  auto columns = PhotoColumns::resolve(row);
  if (!columns) return base::fail(std::move(columns).error());
  return photo_row_from_sqlite(row, *columns);
}

// c[i] is the result position of the i-th name in k_photo_columns, so c[11] is cull_score wherever
// the query put it. Inserting or moving a name in that list shifts the numbers here, and both must
// change together.
base::Result<PhotoRow, SqliteError> photo_row_from_sqlite(const sqlite::Statement& row, const PhotoColumns& columns) {
  PhotoRow p;
  Reader r;
  const auto& c = columns.index;
  // Photo column list order: the first column that fails is the one reported.
  const bool ok = r.take(row.text(c[0]), p.id) && r.take(row.text(c[1]), p.engagement_id) &&
                  r.take(row.text(c[2]), p.staging_path) && r.take(row.text(c[3]), p.thumbnail_path) &&
                  r.take(row.text(c[4]), p.preview_path) && r.take(row.text(c[5]), p.capture_time) &&
                  r.take(row.optional_text(c[6]), p.camera_serial) && r.take(row.text(c[7]), p.exif_json) &&
                  r.take(row.optional_text(c[8]), p.camera_offset_id) &&
                  r.take(row.optional_integer(c[9]), p.burst_index) &&
                  r.take(row.optional_text(c[10]), p.cluster_id) && r.take(row.optional_real(c[11]), p.cull_score) &&
                  r.take(read_cull_decision(row, c[12]), p.cull_decision) &&
                  r.take(read_photo_status(row, c[13]), p.status) &&
                  r.take(row.optional_text(c[14]), p.edited_jpeg_path) &&
                  r.take(row.optional_text(c[15]), p.uploaded_at) && r.take(row.text(c[16]), p.created_at) &&
                  r.take(row.text(c[17]), p.updated_at) && r.take(row.optional_text(c[18]), p.bucket_student_id) &&
                  r.take(read_bucket_confidence(row, c[19]), p.bucket_confidence) &&
                  r.take(row.optional_integer(c[20]), p.xmp_rating) &&
                  r.take(row.optional_text(c[21]), p.face_signals_json) &&
                  r.take(read_ingest_mode(row, c[22]), p.ingest_mode) &&
                  r.take(row.optional_text(c[23]), p.export_filename) &&
                  r.take(row.optional_flag(c[24]), p.editor_rejected) &&
                  r.take(row.optional_text(c[25]), p.edited_thumbnail_path) &&
                  r.take(row.optional_text(c[26]), p.edited_preview_path) &&
                  r.take(row.optional_text(c[27]), p.gallery_photo_id) &&
                  r.take(row.flag(c[28]), p.manually_decided) &&
                  r.take(row.optional_text(c[29]), p.published_source_sha256);
  // A false chain means a take stored its error, so the optional holds a value here. The partly
  // filled record is dropped.
  if (!ok) return base::fail(std::move(*r.failure));
  return p;
}

// Column names are not checked, so the SELECT has to list its columns in exactly this order.
// Swapping two text columns, such as the window's start and end, would decode without an error.
base::Result<MobileSessionCacheRow, SqliteError> mobile_session_row_from_sqlite(const sqlite::Statement& row) {
  MobileSessionCacheRow m;
  Reader r;
  const bool ok = r.take(row.text(0), m.engagement_id) && r.take(row.text(1), m.student_id) &&
                  r.take(row.text(2), m.window_start) && r.take(row.text(3), m.window_end) &&
                  r.take(row.optional_text(4), m.camera_serial) && r.take(row.real(5), m.camera_offset_seconds) &&
                  r.take(row.optional_text(6), m.camera_offset_id) && r.take(row.text(7), m.fetched_at);
  if (!ok) return base::fail(std::move(*r.failure));
  return m;
}

base::Result<EngagementStateRow, SqliteError> engagement_state_row_from_sqlite(const sqlite::Statement& row) {
  EngagementStateRow e;
  Reader r;
  std::optional<std::string_view> outcome_text;
  // Because this column is read before the chain below, its error is the one reported when an
  // earlier position is bad too.
  if (!r.take(row.optional_text_view(4), outcome_text)) return base::fail(std::move(*r.failure));
  // NULL skips the parse and leaves the outcome as the new record has it; a text that is present
  // must parse.
  if (outcome_text) {
    auto outcome = cull_outcome_from_json_text(*outcome_text);
    if (!outcome) {
      // Names the table and column in the message, since the JSON parser's own text can't say
      // where the value was stored.
      const StringError inner{"engagement_state.cull_outcome is not valid JSON: " + outcome.error()};
      return base::fail(SqliteError::conversion("Text", 4, inner.message()));
    }
    e.cull_outcome = std::move(outcome).value();
  }
  // Position 4 is left out because it was handled above. The rest are read by position, so the
  // query's column order must match these numbers.
  const bool ok = r.take(row.text(0), e.engagement_id) && r.take(read_engagement_state_kind(row, 1), e.state) &&
                  r.take(row.optional_text(2), e.finalized_at) &&
                  r.take(row.optional_text(3), e.last_mobile_session_fetch_at) &&
                  r.take(row.text(5), e.created_at) && r.take(row.text(6), e.updated_at) &&
                  r.take(row.optional_text(7), e.cull_reviewed_at) && r.take(row.optional_text(8), e.gallery_id) &&
                  r.take(row.integer(9), e.recovery_attempts) && r.take(read_publish_state(row, 10), e.publish_state) &&
                  r.take(row.integer(11), e.publish_recovery_attempts);
  if (!ok) return base::fail(std::move(*r.failure));
  return e;
}

// This and the readers below give the templates ordinary names that other files can call, such as
// the camera offset status queries, while the templates stay private here.
base::Result<PhotoStatus, SqliteError> read_photo_status(const sqlite::Statement& row, int index) {
  return read_enum<PhotoStatus>(row, index);
}
base::Result<CullDecision, SqliteError> read_cull_decision(const sqlite::Statement& row, int index) {
  return read_enum<CullDecision>(row, index);
}
// The column may be NULL, so the result has two layers: a failed read, or a successful one that
// may hold no confidence.
base::Result<std::optional<BucketConfidence>, SqliteError> read_bucket_confidence(const sqlite::Statement& row,
                                                                                   int index) {
  return read_optional_enum<BucketConfidence>(row, index);
}
base::Result<EngagementStateKind, SqliteError> read_engagement_state_kind(const sqlite::Statement& row, int index) {
  return read_enum<EngagementStateKind>(row, index);
}
base::Result<IngestMode, SqliteError> read_ingest_mode(const sqlite::Statement& row, int index) {
  return read_enum<IngestMode>(row, index);
}
base::Result<CameraOffsetStatus, SqliteError> read_camera_offset_status(const sqlite::Statement& row, int index) {
  return read_enum<CameraOffsetStatus>(row, index);
}
// NULL reads as no publish state, unlike the engagement state, which must be present.
base::Result<std::optional<PublishStateKind>, SqliteError> read_publish_state(const sqlite::Statement& row,
                                                                               int index) {
  return read_optional_enum<PublishStateKind>(row, index);
}

}  // namespace cache::manifest::decode
