/*
 * Reads and refreshes the cached session windows of an engagement and records when they were last
 * fetched. Windows go in through an upsert keyed by engagement, student and window start, and come
 * out through one ordered query whose rows are decoded one at a time. The fetch stamp lives in the
 * engagement_state table instead, so writing it may first need a row created there. Storing
 * windows does not touch the stamp; a caller has to record it separately.
 */
#include "cache/manifest/mobile_sessions.hpp"

#include "cache/manifest/decode.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/record_steps.hpp"
#include "cache/sqlite/statement.hpp"
#include "logging/log.hpp"

namespace cache::manifest::mobile_sessions {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::mobile_sessions";

}  // namespace

base::Result<std::vector<MobileSessionCacheRow>, ManifestError> list_mobile_sessions(const Manifest& manifest,
                                                                                     std::string_view engagement_id) {
  auto statement = manifest.connection().prepare(
      "SELECT engagement_id, student_id, window_start, window_end, camera_serial, camera_offset_seconds, "
      "camera_offset_id, fetched_at FROM mobile_sessions_cache WHERE engagement_id = ?1 "
      "ORDER BY student_id, window_start");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, engagement_id);
  std::vector<MobileSessionCacheRow> out;
  // A step yields an error, false at the end, or true with a row. An engagement without windows
  // gives an empty list; an error on a later row discards those already collected, so callers
  // never see a partial list.
  for (;;) {
    auto row = statement->step();
    if (!row) return base::fail(std::move(row).error());
    if (!*row) return out;
    // The decoder reads the statement's current row, so it must run before the next step moves on.
    auto window = decode::mobile_session_row_from_sqlite(*statement);
    if (!window) return base::fail(std::move(window).error());
    out.push_back(std::move(window).value());
  }
}

base::Result<void, ManifestError> upsert_mobile_session(const Manifest& manifest, const NewMobileSessionRow& row) {
  // A refreshed window takes every new value, an absent camera field
  // included; windows the service stops returning stay.
  auto changed = steps::changed_rows(
      manifest.connection(),
      "INSERT INTO mobile_sessions_cache (engagement_id, student_id, window_start, window_end, camera_serial, "
      "camera_offset_seconds, camera_offset_id, fetched_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
      "ON CONFLICT(engagement_id, student_id, window_start) DO UPDATE SET window_end = excluded.window_end, "
      "camera_serial = excluded.camera_serial, camera_offset_seconds = excluded.camera_offset_seconds, "
      "camera_offset_id = excluded.camera_offset_id, fetched_at = excluded.fetched_at",
      [&](sqlite::Statement& s) {
        // Parameters 1 to 3 form the conflict key. Sending the same student and window_start with
        // a later window_end updates the row in place; a changed window_start adds a second row
        // and leaves the old one.
        s.bind(1, row.engagement_id).bind(2, row.student_id).bind(3, row.window_start).bind(4, row.window_end);
        s.bind(5, row.camera_serial).bind(6, row.camera_offset_seconds).bind(7, row.camera_offset_id);
        s.bind(8, row.fetched_at);
      });
  if (!changed) return base::fail(std::move(changed).error());
  LF_DEBUG(k_log_target, "manifest mobile_session upsert: engagement=" + row.engagement_id +
                             " student=" + row.student_id + " window_start=" + row.window_start);
  return {};
}

base::Result<void, ManifestError> update_last_mobile_session_fetch(const Manifest& manifest,
                                                                   std::string_view engagement_id,
                                                                   base::time_fmt::Instant fetched_at) {
  // Both times are turned into text once, before the first attempt, so a second attempt writes the
  // same values.
  const std::string now = steps::now_text();
  const std::string fetched = base::time_fmt::to_rfc3339(fetched_at);
  // Shared by both attempts. An UPDATE that matches no row is not an SQL error; it shows only as a
  // changed count of 0, which is what leads to the insert below.
  const auto stamp = [&] {
    return steps::changed_rows(
        manifest.connection(),
        "UPDATE engagement_state SET last_mobile_session_fetch_at = ?1, updated_at = ?2 WHERE engagement_id = ?3",
        [&](sqlite::Statement& s) { s.bind(1, fetched).bind(2, now).bind(3, engagement_id); });
  };
  auto changed = stamp();
  if (!changed) return base::fail(std::move(changed).error());
  if (*changed == 0) {
    // No state row yet. No transaction around these: a row that another
    // connection creates in between makes the insert do nothing, and the
    // second update stamps that row.
    auto inserted = engagement_state::insert_engagement_state(manifest, engagement_id);
    if (!inserted) return inserted;
    // The insert creates the row without the fetch time, so the update has to run again to store
    // it.
    auto again = stamp();
    if (!again) return base::fail(std::move(again).error());
  }
  LF_DEBUG(k_log_target, "manifest last_mobile_session_fetch_at update: engagement=" + std::string(engagement_id) +
                             " ts=" + fetched);
  return {};
}

}  // namespace cache::manifest::mobile_sessions
