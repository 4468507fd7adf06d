/*
 * Runs the SQL that inserts, reads, updates and deletes rows of the `photos` table. An operation
 * prepares its statement on the manifest's connection, binds the caller's values by number, runs
 * it and hands on the first error; no state is kept between calls. Full-row reads build their text
 * with `select_photos` and pass rows through the shared decoder, so the selected columns and the
 * decoding stay in step. Row counts come from the connection, not from the statement, so they are
 * read straight after the run they describe.
 */
#include "cache/manifest/photos.hpp"

#include "base/time_fmt.hpp"
#include "cache/manifest/decode.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/sqlite/statement.hpp"
#include "cache/sqlite/transaction.hpp"
#include "logging/log.hpp"

namespace cache::manifest::photos {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::photos";

// Puts `condition` into the SQL text as it stands, so callers pass fixed clauses with numbered
// placeholders and bind the values afterwards. The columns come from the decoder's own list, so a
// column added there is selected here too.
std::string select_photos(std::string_view condition) {
  return "SELECT " + decode::photo_column_list() + " FROM photos " + std::string(condition);
}

// Decodes every row; the first row that fails ends the read with its error.
base::Result<std::vector<PhotoRow>, ManifestError> collect(sqlite::Statement& statement) {
  std::vector<PhotoRow> rows;
  // Column positions are resolved once, before the first step, and reused for each row.
  auto columns = decode::PhotoColumns::resolve(statement);
  if (!columns) return base::fail(std::move(columns).error());
  for (;;) {
    auto row = statement.step();
    if (!row) return base::fail(std::move(row).error());
    // False from `step` means the rows have run out; with no match this returns an empty vector as
    // success.
    if (!*row) return rows;
    auto photo = decode::photo_row_from_sqlite(statement, *columns);
    if (!photo) return base::fail(std::move(photo).error());
    rows.push_back(std::move(photo).value());
  }
}

}  // namespace

base::Result<void, ManifestError> insert_photo(const Manifest& manifest, const NewPhotoRow& photo) {
  // One time stamp fills both ?11 and ?12, so a new row starts with equal created_at and
  // updated_at.
  const std::string now = base::time_fmt::to_rfc3339(base::time_fmt::Instant::now());
  // Columns left out here take their schema defaults: a new row starts with status 'ingested' and
  // cull_decision 'pending', and nullable ones such as export_filename start as NULL.
  auto statement = manifest.connection().prepare(
      "INSERT INTO photos (id, engagement_id, staging_path, thumbnail_path, preview_path, capture_time, "
      "camera_serial, exif_json, camera_offset_id, ingest_mode, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, photo.id)
      .bind(2, photo.engagement_id)
      .bind(3, photo.staging_path)
      .bind(4, photo.thumbnail_path)
      .bind(5, photo.preview_path)
      .bind(6, photo.capture_time)
      .bind(7, photo.camera_serial)
      .bind(8, photo.exif_json)
      .bind(9, photo.camera_offset_id)
      .bind(10, to_text(photo.ingest_mode))
      .bind(11, now)
      .bind(12, now);
  auto ran = statement->run();
  if (!ran) return base::fail(std::move(ran).error());
  LF_INFO(k_log_target, "manifest insert: engagement=" + photo.engagement_id + " photo=" + photo.id);
  return {};
}

base::Result<std::vector<PhotoRow>, ManifestError> list_by_engagement(const Manifest& manifest,
                                                                      std::string_view engagement_id) {
  // Text order equals time order only where the stored times share one format and offset. Rows
  // with the same capture_time come back in no set order.
  auto statement = manifest.connection().prepare(select_photos("WHERE engagement_id = ?1 ORDER BY capture_time ASC"));
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, engagement_id);
  return collect(*statement);
}

base::Result<std::optional<PhotoRow>, ManifestError> get_photo(const Manifest& manifest, std::string_view photo_id) {
  auto statement = manifest.connection().prepare(select_photos("WHERE id = ?1"));
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, photo_id);
  // `id` is the primary key, so one step is enough: it yields the row or shows that there is none.
  // A missing id is success with an empty optional, not `PhotoNotFound` as in `update_status`.
  auto row = statement->step();
  if (!row) return base::fail(std::move(row).error());
  if (!*row) return std::optional<PhotoRow>();
  auto photo = decode::photo_row_from_sqlite(*statement);
  if (!photo) return base::fail(std::move(photo).error());
  return std::optional<PhotoRow>(std::move(photo).value());
}

base::Result<std::vector<PhotoRow>, ManifestError> get_by_export_filename(const Manifest& manifest,
                                                                          std::string_view engagement_id,
                                                                          std::string_view export_filename) {
  // NOCASE is also the collation of idx_photos_export_filename, which lets SQLite use that index.
  // "DSC_1.JPG" finds "dsc_1.jpg". The index is not unique, so several rows can match; a NULL
  // export_filename matches nothing.
  auto statement =
      manifest.connection().prepare(select_photos("WHERE engagement_id = ?1 AND export_filename = ?2 COLLATE NOCASE"));
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, engagement_id).bind(2, export_filename);
  return collect(*statement);
}

base::Result<void, ManifestError> update_status(const Manifest& manifest, std::string_view photo_id,
                                                PhotoStatus status) {
  const sqlite::Connection& connection = manifest.connection();
  const std::string now = base::time_fmt::to_rfc3339(base::time_fmt::Instant::now());
  auto statement = connection.prepare("UPDATE photos SET status = ?1, updated_at = ?2 WHERE id = ?3");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, to_text(status)).bind(2, now).bind(3, photo_id);
  auto ran = statement->run();
  if (!ran) return base::fail(std::move(ran).error());
  // SQLite counts the rows an UPDATE matched, even when the status was already the same, so 0
  // means that the id names no row.
  if (connection.changes() == 0) return base::fail(ManifestError::PhotoNotFound{std::string(photo_id)});
  LF_DEBUG(k_log_target,
           "manifest status update: photo=" + std::string(photo_id) + " -> " + std::string(to_text(status)));
  return {};
}

base::Result<void, ManifestError> update_photo_metadata(const Manifest& manifest, std::string_view photo_id,
                                                        std::string_view capture_time,
                                                        const std::optional<std::string>& camera_serial,
                                                        std::string_view exif_json) {
  const std::string now = base::time_fmt::to_rfc3339(base::time_fmt::Instant::now());
  // The three values are replaced together; a caller that wants to keep one of them has to pass it
  // again.
  auto statement = manifest.connection().prepare(
      "UPDATE photos SET capture_time = ?1, camera_serial = ?2, exif_json = ?3, updated_at = ?4 WHERE id = ?5");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, capture_time).bind(2, camera_serial).bind(3, exif_json).bind(4, now).bind(5, photo_id);
  auto ran = statement->run();
  if (!ran) return base::fail(std::move(ran).error());
  return {};
}

base::Result<std::uint64_t, ManifestError> delete_photos_by_ids(const Manifest& manifest,
                                                                std::string_view engagement_id,
                                                                const std::vector<std::string>& photo_ids) {
  const sqlite::Connection& connection = manifest.connection();
  // Returns before a transaction is opened, so an empty list does no database work.
  if (photo_ids.empty()) return std::uint64_t{0};
  // A deferred transaction takes the write lock at the first DELETE, not here. The error returns
  // below leave before `commit`, so a count is returned only for a committed batch.
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  // Both keys must match, so an id that belongs to another engagement deletes nothing.
  auto statement = connection.prepare("DELETE FROM photos WHERE engagement_id = ?1 AND id = ?2");
  if (!statement) return base::fail(std::move(statement).error());
  std::uint64_t deleted = 0;
  for (const auto& id : photo_ids) {
    // SQLite accepts new bindings only on a statement that has been reset since its last step.
    statement->reset();
    statement->bind(1, engagement_id).bind(2, id);
    auto ran = statement->run();
    if (!ran) return base::fail(std::move(ran).error());
    // A repeated or unknown id adds 0: for the list a, a, x with only a stored, requested is 3 and
    // deleted is 1.
    deleted += static_cast<std::uint64_t>(connection.changes());
  }
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  LF_INFO(k_log_target, "manifest delete_photos_by_ids: engagement=" + std::string(engagement_id) +
                            " requested=" + std::to_string(photo_ids.size()) + " deleted=" + std::to_string(deleted));
  return deleted;
}

base::Result<std::vector<std::string>, ManifestError> list_derivative_paths(const Manifest& manifest) {
  auto statement = manifest.connection().prepare("SELECT thumbnail_path, preview_path FROM photos");
  if (!statement) return base::fail(std::move(statement).error());
  std::vector<std::string> paths;
  for (;;) {
    auto row = statement->step();
    if (!row) return base::fail(std::move(row).error());
    if (!row.value()) break;
    // Each row adds its thumbnail, then its preview, so three photos give six entries. The
    // edited_thumbnail_path and edited_preview_path columns are not part of the list.
    for (int column = 0; column < 2; ++column) {
      auto text = statement->text_view(column);
      if (!text) return base::fail(std::move(text).error());
      // Stores an owned string, because SQLite's column text lasts only until the next step.
      paths.emplace_back(text.value());
    }
  }
  return paths;
}

}  // namespace cache::manifest::photos
