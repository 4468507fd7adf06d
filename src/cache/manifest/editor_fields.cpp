/*
 * Records editor, export and publish results with one UPDATE per call, each stamping updated_at as
 * well. The photo setters hand their SQL and a binding lambda to steps::update_photo and pass its
 * failure on. Clearing a gallery id goes through steps::changed_rows instead, because there zero
 * matching rows is an ordinary answer and not an error. The path setters check the text before
 * they touch the database. Debug lines come last, so a logged change is one whose statement
 * succeeded.
 */
#include "cache/manifest/editor_fields.hpp"

#include <system_error>

#include "base/utf8.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/record_steps.hpp"
#include "cache/manifest/types.hpp"
#include "cache/sqlite/statement.hpp"
#include "cache/sqlite/transaction.hpp"
#include "logging/log.hpp"

namespace cache::manifest::editor_fields {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::photos";

// A path column is read back as text and used to open the file again. Bytes
// that are not UTF-8 could only be stored altered (replacement characters),
// which names another file, or raw, which makes every later read of the row
// fail; so such a path is refused before anything is written.
std::optional<ManifestError> unstorable_path(std::string_view what, std::string_view path) {
  // An empty optional means the path may be stored; a value is the error the caller has to return.
  // Hence the `if (auto refused = ...)` form in the two path setters.
  if (base::is_valid_utf8(path)) return std::nullopt;
  // The message carries a lossy copy of the path, since the raw bytes would make the message
  // itself invalid UTF-8. The altered copy is for reading only and must not be used to open the
  // file.
  return ManifestError(base::IoError{std::make_error_code(std::errc::illegal_byte_sequence),
                                     std::string(what) + " is not valid UTF-8 and cannot be stored: " +
                                         base::utf8_lossy(path)});
}

}  // namespace

base::Result<void, ManifestError> set_export_filename(const Manifest& manifest, std::string_view photo_id,
                                                      std::string_view stem) {
  const std::string now = steps::now_text();
  // The lambda borrows `stem`, `now` and `photo_id` by reference, so it may run only while this
  // call is active. Its bind numbers must follow the ?1 to ?3 in the SQL; the other photo setters
  // keep the same pairing.
  auto updated = steps::update_photo(manifest.connection(),
                                     "UPDATE photos SET export_filename = ?1, updated_at = ?2 WHERE id = ?3", photo_id,
                                     [&](sqlite::Statement& s) { s.bind(1, stem).bind(2, now).bind(3, photo_id); });
  if (!updated) return updated;
  LF_DEBUG(k_log_target,
           "manifest export-filename update: photo=" + std::string(photo_id) + " stem=" + std::string(stem));
  return {};
}

base::Result<void, ManifestError> set_editor_rejected(const Manifest& manifest, std::string_view photo_id,
                                                      bool rejected) {
  const std::string now = steps::now_text();
  // The flag is stored as the integer 1 or 0. The delete of an editor variant tests
  // `editor_rejected = 1`, so both 0 and the NULL written by a cull reset keep the photo.
  auto updated = steps::update_photo(
      manifest.connection(), "UPDATE photos SET editor_rejected = ?1, updated_at = ?2 WHERE id = ?3", photo_id,
      [&](sqlite::Statement& s) { s.bind(1, std::int64_t{rejected ? 1 : 0}).bind(2, now).bind(3, photo_id); });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest editor-rejected update: photo=" + std::string(photo_id) +
                             " rejected=" + (rejected ? "true" : "false"));
  return {};
}

base::Result<void, ManifestError> set_edited_jpeg_path(const Manifest& manifest, std::string_view photo_id,
                                                       const std::filesystem::path& path) {
  // A reference to the path's own bytes, with no conversion in between, so what is checked is
  // exactly what is bound. It relies on the native path string being a std::string, as on POSIX
  // systems.
  const std::string& text = path.native();
  if (auto refused = unstorable_path("edited JPEG path", text)) return base::fail(std::move(*refused));
  const std::string now = steps::now_text();
  // The status is left alone, but a non-null edited_jpeg_path matters later:
  // clear_gallery_photo_id then sends an uploaded photo back to Edited and not to an earlier step.
  auto updated = steps::update_photo(manifest.connection(),
                                     "UPDATE photos SET edited_jpeg_path = ?1, updated_at = ?2 WHERE id = ?3", photo_id,
                                     [&](sqlite::Statement& s) { s.bind(1, text).bind(2, now).bind(3, photo_id); });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest edited-jpeg update: photo=" + std::string(photo_id) + " path=" + text);
  return {};
}

base::Result<void, ManifestError> set_edited_variant_paths(const Manifest& manifest, std::string_view photo_id,
                                                           std::string_view thumbnail_path,
                                                           std::string_view preview_path) {
  // Both paths are checked before the UPDATE, so one bad path leaves both columns as they were. If
  // both are bad, the error names the thumbnail.
  if (auto refused = unstorable_path("edited thumbnail path", thumbnail_path)) return base::fail(std::move(*refused));
  if (auto refused = unstorable_path("edited preview path", preview_path)) return base::fail(std::move(*refused));
  const std::string now = steps::now_text();
  // One statement sets both columns, so a reader never finds a new thumbnail beside an old
  // preview.
  auto updated = steps::update_photo(
      manifest.connection(),
      "UPDATE photos SET edited_thumbnail_path = ?1, edited_preview_path = ?2, updated_at = ?3 WHERE id = ?4",
      photo_id, [&](sqlite::Statement& s) {
        s.bind(1, thumbnail_path).bind(2, preview_path).bind(3, now).bind(4, photo_id);
      });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest edited-variant-paths update: photo=" + std::string(photo_id) +
                             " thumbnail=" + std::string(thumbnail_path) + " preview=" + std::string(preview_path));
  return {};
}

base::Result<void, ManifestError> set_gallery_photo_id(const Manifest& manifest, std::string_view photo_id,
                                                       std::string_view cloud_photo_id) {
  const std::string now = steps::now_text();
  // This replaces whatever id was stored. After storing "b" over "a", a withdrawal of "a" matches
  // no row in clear_gallery_photo_id and "b" stays. Status and upload time are set separately by
  // set_photo_uploaded.
  auto updated = steps::update_photo(
      manifest.connection(), "UPDATE photos SET gallery_photo_id = ?1, updated_at = ?2 WHERE id = ?3", photo_id,
      [&](sqlite::Statement& s) { s.bind(1, cloud_photo_id).bind(2, now).bind(3, photo_id); });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest gallery-photo-id update: photo=" + std::string(photo_id) +
                             " cloud_photo_id=" + std::string(cloud_photo_id));
  return {};
}

base::Result<bool, ManifestError> clear_gallery_photo_id(const Manifest& manifest, std::string_view photo_id,
                                                         std::string_view cloud_photo_id) {
  const std::string now = steps::now_text();
  // Only the cloud id the caller withdraws may be cleared: a photo already
  // re-published under another id keeps it. An uploaded photo falls back to
  // the furthest editor step it had reached.
  auto changed = steps::changed_rows(
      manifest.connection(),
      "UPDATE photos SET gallery_photo_id = NULL, published_source_sha256 = NULL, uploaded_at = NULL, "
      "updated_at = ?1, status = CASE WHEN status = ?2 THEN (CASE WHEN edited_jpeg_path IS NOT NULL THEN ?3 "
      "WHEN export_filename IS NOT NULL THEN ?4 ELSE ?5 END) ELSE status END "
      "WHERE id = ?6 AND gallery_photo_id = ?7",
      [&](sqlite::Statement& s) {
        // The status words come from to_text, the same source set_photo_uploaded writes from, so
        // the comparison with ?2 holds. Example: an uploaded photo with no edited JPEG but with an
        // export filename becomes ExportedForEditor; with neither it becomes Ingested. A photo in
        // another status keeps it, though its upload fields are still cleared.
        s.bind(1, now)
            .bind(2, to_text(PhotoStatus::Uploaded))
            .bind(3, to_text(PhotoStatus::Edited))
            .bind(4, to_text(PhotoStatus::ExportedForEditor))
            .bind(5, to_text(PhotoStatus::Ingested))
            .bind(6, photo_id)
            .bind(7, cloud_photo_id);
      });
  if (!changed) return base::fail(std::move(changed).error());
  // False covers an unknown photo, a different cloud id and no cloud id at all, since NULL never
  // equals ?7. A repeated call therefore returns false too: the first one set the column to NULL.
  if (*changed == 0) return false;
  LF_DEBUG(k_log_target, "manifest gallery-photo-id cleared: photo=" + std::string(photo_id));
  return true;
}

base::Result<void, ManifestError> set_photo_uploaded(const Manifest& manifest, std::string_view photo_id,
                                                     base::time_fmt::Instant uploaded_at,
                                                     std::string_view published_source_sha256) {
  const sqlite::Connection& connection = manifest.connection();
  // Two times are kept apart: `now` stamps the row change, while `uploaded` is the moment the
  // caller reports for the upload.
  const std::string now = steps::now_text();
  const std::string uploaded = base::time_fmt::to_rfc3339(uploaded_at);
  // A deferred transaction takes no lock at the start; the write lock is requested when the UPDATE
  // runs.
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  auto updated = steps::update_photo(
      connection,
      "UPDATE photos SET status = ?1, uploaded_at = ?2, updated_at = ?3, published_source_sha256 = ?4 WHERE id = ?5",
      photo_id, [&](sqlite::Statement& s) {
        s.bind(1, to_text(PhotoStatus::Uploaded)).bind(2, uploaded).bind(3, now);
        s.bind(4, published_source_sha256).bind(5, photo_id);
      });
  if (!updated) return updated;
  // The new status counts only once this succeeds, so a failed commit is returned as an error and
  // the debug line is skipped.
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  LF_DEBUG(k_log_target, "manifest set-photo-uploaded: photo=" + std::string(photo_id) + " at=" + uploaded);
  return {};
}

base::Result<void, ManifestError> set_engagement_gallery_id(const Manifest& manifest, std::string_view engagement_id,
                                                            std::string_view cloud_gallery_id) {
  const std::string now = steps::now_text();
  auto changed = steps::changed_rows(
      manifest.connection(), "UPDATE engagement_state SET gallery_id = ?1, updated_at = ?2 WHERE engagement_id = ?3",
      [&](sqlite::Statement& s) { s.bind(1, cloud_gallery_id).bind(2, now).bind(3, engagement_id); });
  if (!changed) return base::fail(std::move(changed).error());
  // SQLite counts a matched row as changed even when the new value equals the old one. Zero
  // therefore means that the engagement has no state row, and never that the gallery id was
  // already set.
  if (*changed == 0) return base::fail(ManifestError::EngagementStateMissing{std::string(engagement_id)});
  LF_DEBUG(k_log_target, "manifest engagement gallery-id update: engagement=" + std::string(engagement_id) +
                             " cloud_gallery_id=" + std::string(cloud_gallery_id));
  return {};
}

}  // namespace cache::manifest::editor_fields
