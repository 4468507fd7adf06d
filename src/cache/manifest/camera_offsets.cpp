/*
 * Reads and writes the per-engagement status of camera bodies and counts or deletes the photo rows
 * tied to a body. Every function takes the manifest's connection, runs one SQL statement and turns
 * a failed prepare, step or column read into a ManifestError. The three counts differ only in
 * their SQL and share one loop that fills a map, while the two writes go through the changed-rows
 * helper. A status is stored as text: to_text produces it on the way in and the decode reader
 * parses it on the way out. Nothing is kept between calls, so they can come in any order.
 */
#include "cache/manifest/camera_offsets.hpp"

#include "cache/manifest/decode.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/record_steps.hpp"
#include "cache/sqlite/statement.hpp"
#include "logging/log.hpp"

namespace cache::manifest::camera_offsets {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::camera_offsets";

using Counts = std::unordered_map<std::string, std::uint64_t>;

// One grouped count per body; a body with nothing to count has no row, so it
// is absent rather than 0.
base::Result<Counts, ManifestError> count_by_body(const sqlite::Connection& connection, std::string_view sql,
                                                  std::string_view engagement_id) {
  // The SQL must take the engagement id as ?1 and yield the body as column 0 and its count as
  // column 1. The body is read as plain text, so each caller's WHERE clause drops rows whose body
  // is NULL.
  auto statement = connection.prepare(sql);
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, engagement_id);
  Counts counts;
  for (;;) {
    auto row = statement->step();
    // A failure partway through drops the counts gathered so far; the caller gets a full map or an
    // error.
    if (!row) return base::fail(std::move(row).error());
    if (!*row) return counts;
    auto body = statement->text(0);
    if (!body) return base::fail(std::move(body).error());
    auto count = statement->integer(1);
    if (!count) return base::fail(std::move(count).error());
    // SQLite integers are signed. Casting -1 directly would give 18446744073709551615, so a
    // negative value is held at 0. GROUP BY yields one row per body, so this assignment doesn't
    // overwrite an earlier count.
    counts[std::move(body).value()] = *count < 0 ? 0 : static_cast<std::uint64_t>(*count);
  }
}

}  // namespace

// Looks the status up by body and engagement together, so one body can have different statuses in
// two engagements. The upsert's conflict target is this same pair, which means at most one row
// matches and a single step is enough.
base::Result<CameraOffsetStatus, ManifestError> get_camera_offset_status(const Manifest& manifest,
                                                                         std::string_view engagement_id,
                                                                         std::string_view camera_offset_id) {
  auto statement = manifest.connection().prepare(
      "SELECT status FROM camera_offset_status WHERE camera_offset_id = ?1 AND engagement_id = ?2");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, camera_offset_id).bind(2, engagement_id);
  auto row = statement->step();
  if (!row) return base::fail(std::move(row).error());
  // No row is a normal answer here, not an error. The caller can't tell this default from a stored
  // Used.
  if (!*row) return CameraOffsetStatus::Used;
  // A stored text outside the known statuses is returned as an error and does not fall back to
  // Used.
  auto status = decode::read_camera_offset_status(*statement, 0);
  if (!status) return base::fail(std::move(status).error());
  return *status;
}

// Returns only what is stored, so a caller that needs a status for every body has to apply the
// Used default itself to ids that are missing from the list.
base::Result<std::vector<std::pair<std::string, CameraOffsetStatus>>, ManifestError> list_camera_offset_statuses(
    const Manifest& manifest, std::string_view engagement_id) {
  auto statement = manifest.connection().prepare(
      "SELECT camera_offset_id, status FROM camera_offset_status WHERE engagement_id = ?1 ORDER BY camera_offset_id");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, engagement_id);
  std::vector<std::pair<std::string, CameraOffsetStatus>> out;
  for (;;) {
    auto row = statement->step();
    if (!row) return base::fail(std::move(row).error());
    if (!*row) return out;
    auto body = statement->text(0);
    if (!body) return base::fail(std::move(body).error());
    auto status = decode::read_camera_offset_status(*statement, 1);
    // One unreadable status fails the whole listing, including the entries already collected.
    if (!status) return base::fail(std::move(status).error());
    out.emplace_back(std::move(body).value(), *status);
  }
}

base::Result<void, ManifestError> upsert_camera_offset_status(const Manifest& manifest, std::string_view engagement_id,
                                                              std::string_view camera_offset_id,
                                                              CameraOffsetStatus status) {
  // The bind lambda captures this text by reference, so it has to live until changed_rows returns.
  const std::string now = steps::now_text();
  // Used is stored as an explicit row, not by deleting one: rows of this
  // table are never deleted.
  auto changed = steps::changed_rows(
      manifest.connection(),
      "INSERT INTO camera_offset_status (camera_offset_id, engagement_id, status, updated_at) "
      "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(camera_offset_id, engagement_id) DO UPDATE SET "
      "status = excluded.status, updated_at = excluded.updated_at",
      [&](sqlite::Statement& s) {
        // The numbers follow the VALUES list: body first, then engagement. The delete below
        // numbers them the other way round, so a bind line can't be copied between the two.
        s.bind(1, camera_offset_id).bind(2, engagement_id).bind(3, to_text(status)).bind(4, now);
      });
  // Only failure matters here; the number of changed rows is not passed on.
  if (!changed) return base::fail(std::move(changed).error());
  LF_INFO(k_log_target, "manifest camera_offset_status upsert: engagement=" + std::string(engagement_id) +
                            " offset=" + std::string(camera_offset_id) + " -> " + std::string(to_text(status)));
  return {};
}

// With five photos, two from body A, one from B and two with no body, the result is A: 2 and B: 1.
// The sum can therefore be lower than the engagement's photo total.
base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError> count_photos_by_camera_offset(
    const Manifest& manifest, std::string_view engagement_id) {
  return count_by_body(manifest.connection(),
                       "SELECT camera_offset_id, COUNT(*) FROM photos WHERE engagement_id = ?1 AND "
                       "camera_offset_id IS NOT NULL GROUP BY camera_offset_id",
                       engagement_id);
}

// A student with three photos from one body counts once for it, but a student photographed by two
// bodies counts once under each. Adding up the values can thus exceed the number of students.
base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError> count_students_by_camera_offset(
    const Manifest& manifest, std::string_view engagement_id) {
  return count_by_body(manifest.connection(),
                       "SELECT camera_offset_id, COUNT(DISTINCT bucket_student_id) FROM photos WHERE engagement_id = "
                       "?1 AND camera_offset_id IS NOT NULL AND bucket_student_id IS NOT NULL GROUP BY "
                       "camera_offset_id",
                       engagement_id);
}

// Comparing a NULL bucket_confidence with 'unassigned' is not true in SQL, which is what keeps
// photos without a stored confidence out of the count.
base::Result<std::unordered_map<std::string, std::uint64_t>, ManifestError> count_unassigned_photos_by_camera_offset(
    const Manifest& manifest, std::string_view engagement_id) {
  return count_by_body(manifest.connection(),
                       "SELECT camera_offset_id, COUNT(*) FROM photos WHERE engagement_id = ?1 AND "
                       "camera_offset_id IS NOT NULL AND bucket_confidence = 'unassigned' GROUP BY camera_offset_id",
                       engagement_id);
}

// Returns how many rows went; matching none is a success with 0. The equality test never matches a
// NULL body, so photos without one can't be removed through this call.
base::Result<std::uint64_t, ManifestError> delete_photos_by_camera_offset(const Manifest& manifest,
                                                                          std::string_view engagement_id,
                                                                          std::string_view camera_offset_id) {
  auto deleted = steps::changed_rows(
      manifest.connection(), "DELETE FROM photos WHERE engagement_id = ?1 AND camera_offset_id = ?2",
      [&](sqlite::Statement& s) { s.bind(1, engagement_id).bind(2, camera_offset_id); });
  if (!deleted) return base::fail(std::move(deleted).error());
  return *deleted;
}

}  // namespace cache::manifest::camera_offsets
