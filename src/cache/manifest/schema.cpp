/*
 * Holds the SQL that builds a manifest, raises older files to the current format one script at a
 * time, and moves a corrupt file aside. SQLite's user_version ties the scripts together: its value
 * is the position of the next script to run, and it is raised in the same transaction as that
 * script. A file's format is therefore the base script followed by the migrations in order, and
 * editing a script does not reach files that have already run it. The quarantine works on the file
 * system alone and uses no connection.
 */
#include "cache/manifest/schema.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/io_error.hpp"
#include "base/time_fmt.hpp"
#include "base/utf8.hpp"
#include "cache/sqlite/connection.hpp"
#include "cache/sqlite/statement.hpp"
#include "cache/sqlite/transaction.hpp"
#include "logging/log.hpp"

namespace cache::manifest::schema {

namespace {
constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::schema";
}

// Stays in the version 0 form. A column added here would not reach existing files, since IF NOT
// EXISTS skips a table that is already there, and on a new file a migration adding the same column
// would fail as a duplicate. The defaults 'pending' and 'ingested' are texts that `StoredEnum`
// accepts.
const std::string_view SCHEMA_SQL = R"sql(
CREATE TABLE IF NOT EXISTS photos (
  id TEXT PRIMARY KEY,
  engagement_id TEXT NOT NULL,
  staging_path TEXT NOT NULL,
  thumbnail_path TEXT NOT NULL,
  preview_path TEXT NOT NULL,
  capture_time TEXT NOT NULL,
  camera_serial TEXT,
  exif_json TEXT NOT NULL,
  burst_index INTEGER,
  cluster_id TEXT,
  cull_score REAL,
  cull_decision TEXT NOT NULL DEFAULT 'pending',
  status TEXT NOT NULL DEFAULT 'ingested',
  edited_jpeg_path TEXT,
  export_filename TEXT,
  editor_rejected INTEGER,
  edited_thumbnail_path TEXT,
  edited_preview_path TEXT,
  uploaded_at TEXT,
  gallery_photo_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_photos_engagement ON photos(engagement_id);
CREATE INDEX IF NOT EXISTS idx_photos_status ON photos(status);
CREATE INDEX IF NOT EXISTS idx_photos_capture_time ON photos(capture_time);
CREATE INDEX IF NOT EXISTS idx_photos_export_filename ON photos(export_filename COLLATE NOCASE);
)sql";

// Labels count from 1 and positions from 0: script 0001 sits at position 0 and takes version 0 to
// 1. Order matters: 0012 writes finalize_previous_state, which 0009 adds and 0014 drops. SQLite
// wants a non-null default for a NOT NULL column added to an existing table, hence those on
// ingest_mode and the counters. The array is sized by LATEST_VERSION and would fill missing places
// with empty views, so a new script and a raised LATEST_VERSION go together.
const std::array<std::string_view, LATEST_VERSION> MIGRATIONS = {
    // 0001: student buckets and the cull's per-photo signals.
    R"sql(
ALTER TABLE photos ADD COLUMN bucket_student_id TEXT;
ALTER TABLE photos ADD COLUMN bucket_confidence TEXT;
ALTER TABLE photos ADD COLUMN xmp_rating INTEGER;
ALTER TABLE photos ADD COLUMN face_signals_json TEXT;
CREATE INDEX IF NOT EXISTS idx_photos_bucket ON photos(bucket_student_id);
CREATE INDEX IF NOT EXISTS idx_photos_engagement_bucket ON photos(engagement_id, bucket_student_id);
)sql",
    // 0002: the engagement's lifecycle row.
    R"sql(
CREATE TABLE IF NOT EXISTS engagement_state (
  engagement_id TEXT PRIMARY KEY,
  state TEXT NOT NULL DEFAULT 'collecting',
  scoring_profile_toml TEXT,
  finalized_at TEXT,
  last_mobile_session_fetch_at TEXT,
  cull_outcome TEXT,
  cull_reviewed_at TEXT,
  gallery_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql",
    // 0003: the session windows fetched from the service.
    R"sql(
CREATE TABLE IF NOT EXISTS mobile_sessions_cache (
  engagement_id TEXT NOT NULL,
  student_id TEXT NOT NULL,
  window_start TEXT NOT NULL,
  window_end TEXT NOT NULL,
  camera_serial TEXT,
  camera_offset_seconds REAL NOT NULL,
  fetched_at TEXT NOT NULL,
  PRIMARY KEY (engagement_id, student_id, window_start)
);
)sql",
    // 0004: the calibration row a photo and a window came from.
    R"sql(
ALTER TABLE photos ADD COLUMN camera_offset_id TEXT;
ALTER TABLE mobile_sessions_cache ADD COLUMN camera_offset_id TEXT;
)sql",
    // 0005: scoring profiles no longer live in the manifest.
    R"sql(
ALTER TABLE engagement_state DROP COLUMN scoring_profile_toml;
)sql",
    // 0006: model installs (kept for the format; nothing uses it).
    R"sql(
CREATE TABLE IF NOT EXISTS model_install (
  model_id TEXT PRIMARY KEY,
  source TEXT NOT NULL,
  local_path TEXT,
  bytes_total INTEGER,
  bytes_downloaded INTEGER,
  status TEXT NOT NULL DEFAULT 'pending',
  sha256 TEXT,
  downloaded_at TEXT,
  failed_reason TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql",
    // 0007: photos referenced in place; every earlier row was a copy.
    R"sql(
ALTER TABLE photos ADD COLUMN ingest_mode TEXT NOT NULL DEFAULT 'copy';
)sql",
    // 0008: whether a calibrated camera body was used.
    R"sql(
CREATE TABLE IF NOT EXISTS camera_offset_status (
  camera_offset_id TEXT NOT NULL,
  engagement_id TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'used',
  updated_at TEXT NOT NULL,
  PRIMARY KEY (camera_offset_id, engagement_id)
);
CREATE INDEX IF NOT EXISTS idx_camera_offset_status_engagement ON camera_offset_status(engagement_id);
)sql",
    // 0009: cull crash recovery.
    R"sql(
ALTER TABLE engagement_state ADD COLUMN finalize_previous_state TEXT;
ALTER TABLE engagement_state ADD COLUMN recovery_attempts INTEGER NOT NULL DEFAULT 0;
)sql",
    // 0010: the durable marker of a gallery publish in flight.
    R"sql(
ALTER TABLE engagement_state ADD COLUMN publish_state TEXT;
ALTER TABLE engagement_state ADD COLUMN publish_recovery_attempts INTEGER NOT NULL DEFAULT 0;
)sql",
    // 0011: verdicts the photographer set by hand, which a cull leaves alone.
    R"sql(
ALTER TABLE photos ADD COLUMN manually_decided INTEGER NOT NULL DEFAULT 0;
)sql",
    // 0012: the retired state "reopened" becomes collecting.
    R"sql(
UPDATE engagement_state SET state = 'collecting' WHERE state = 'reopened';
UPDATE engagement_state SET finalize_previous_state = 'collecting' WHERE finalize_previous_state = 'reopened';
)sql",
    // 0013: the hash of the bytes last uploaded, to skip unchanged photos.
    R"sql(
ALTER TABLE photos ADD COLUMN published_source_sha256 TEXT;
)sql",
    // 0014: drop the column 0012 still had to write.
    R"sql(
ALTER TABLE engagement_state DROP COLUMN finalize_previous_state;
)sql",
};

base::Result<std::uint32_t, ManifestError> get_user_version(const sqlite::Connection& connection) {
  auto statement = connection.prepare("PRAGMA user_version");
  if (!statement) return base::fail(std::move(statement).error());
  auto row = statement->step();
  if (!row) return base::fail(std::move(row).error());
  // A missing row is an error rather than version 0, which would make `run_migrations` start again
  // from the first script.
  if (!*row) return base::fail(errors::SqliteError::no_rows());
  auto value = statement->integer(0);
  if (!value) return base::fail(std::move(value).error());
  // The range test keeps the cast exact: a stored -1 would otherwise become 4294967295 and be
  // taken for a newer file.
  if (*value < 0 || *value > static_cast<std::int64_t>(UINT32_MAX))
    return base::fail(ManifestError::Migration{"user_version " + std::to_string(*value) + " is negative"});
  return static_cast<std::uint32_t>(*value);
}

// Only builds the error; `run_migrations` returns it from both of its checks, the one before the
// write lock and the one under it.
ManifestError newer_than_supported(std::uint32_t version) {
  return ManifestError::Migration{"manifest user_version " + std::to_string(version) +
                                  " is newer than this app supports (LATEST_VERSION " +
                                  std::to_string(LATEST_VERSION) +
                                  ") \u2014 this app is older than the build that wrote this manifest; update the "
                                  "app or re-seed this manifest"};
}

base::Result<void, ManifestError> run_migrations(const sqlite::Connection& connection) {
  // This first read takes no write lock, so a current file returns at once and a newer one is
  // refused before a transaction starts.
  auto version = get_user_version(connection);
  if (!version) return base::fail(std::move(version).error());
  LF_DEBUG(k_log_target, "manifest user_version on open: " + std::to_string(*version));
  if (*version > LATEST_VERSION) return base::fail(newer_than_supported(*version));
  if (*version == LATEST_VERSION) return {};

  // One pass applies and commits one script. From version 12 the passes commit 13 and then 14, and
  // a third pass reads 14 and returns. If a script fails, the versions committed before it stay,
  // and a later call goes on from there.
  for (;;) {
    // Immediate mode takes the write lock at the start. With a deferred transaction, two
    // connections could both read version 5 before either of them had written.
    auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Immediate);
    if (!transaction) return base::fail(std::move(transaction).error());
    // Another connection may have migrated while this one waited for the
    // write lock: only the version read under the lock decides.
    auto current = get_user_version(connection);
    if (!current) return base::fail(std::move(current).error());
    const std::uint32_t cur = *current;
    if (cur > LATEST_VERSION) return base::fail(newer_than_supported(cur));
    if (cur == LATEST_VERSION) {
      // This pass changed nothing; the commit ends the transaction and gives up the write lock.
      auto committed = transaction->commit();
      if (!committed) return base::fail(std::move(committed).error());
      LF_DEBUG(k_log_target,
               "manifest already migrated to user_version=" + std::to_string(cur) + " by another connection");
      return {};
    }
    // The two tests above leave `cur` below LATEST_VERSION, so the index is in range.
    auto applied = connection.execute_batch(std::string(MIGRATIONS[cur]));
    if (!applied)
      return base::fail(ManifestError::Migration{
          "migration " + std::to_string(cur) + " (manifest at user_version " + std::to_string(cur) + ", target " +
          std::to_string(LATEST_VERSION) + "): " + applied.error().message() +
          " \u2014 on-disk schema is inconsistent with its version cursor; rebuild this manifest"});
    auto bumped = connection.execute_batch("PRAGMA user_version = " + std::to_string(cur + 1) + ";");
    if (!bumped) return base::fail(ManifestError::Migration{bumped.error().message()});
    auto committed = transaction->commit();
    if (!committed) return base::fail(std::move(committed).error());
    LF_INFO(k_log_target, "manifest migrated to user_version=" + std::to_string(cur + 1));
  }
}

// Does not test whether a connection is open on `path`; the caller has to settle that first. A
// failure to move the database is returned, while a failure to move a side file leaves the result
// unchanged.
base::Result<std::filesystem::path, ManifestError> quarantine_corrupt_manifest(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // A path ending in a separator has an empty file name, and a name can hold bytes that are not
  // UTF-8; the new name then starts with this fixed text.
  if (name.empty() || !base::is_valid_utf8(name)) name = "manifest.sqlite";

  // The clock is read once, so the seconds and the milliseconds of the stamp belong to the same
  // moment.
  const base::time_fmt::Instant now = base::time_fmt::Instant::now();
  const base::time_fmt::CivilTime t = base::time_fmt::to_civil(now.seconds);
  char stamp[32];
  // Nanoseconds are cut down to milliseconds: 07:08:09 with 45600000 ns ends the stamp in
  // T070809045Z. With a four-digit year the text is 19 characters, well inside the buffer, and it
  // has no colons, which Windows forbids in file names.
  std::snprintf(stamp, sizeof stamp, "%04lld%02u%02uT%02u%02u%02u%03uZ", static_cast<long long>(t.year), t.month,
                t.day, t.hour, t.minute, t.second, now.nanos / 1000000U);

  // The new name is in the same directory, so the rename normally stays within one file system.
  const std::filesystem::path destination = path.parent_path() / (name + ".corrupt-" + stamp);
  std::error_code ec;
  std::filesystem::rename(path, destination, ec);
  // Returns before the side files are touched, so a database that could not be moved keeps its log
  // beside it.
  if (ec) return base::fail(base::IoError::from_code(ec));
  // SQLite finds these files by the database's name plus the suffix. A "-wal" left behind would
  // sit beside the next database created under the old name.
  for (const char* suffix : {"-wal", "-shm"}) {
    const std::filesystem::path sidecar = path.parent_path() / (name + suffix);
    std::error_code exists_ec;
    // `exists` also gives false on an error, so a side file whose state cannot be read is passed
    // over.
    if (!std::filesystem::exists(sidecar, exists_ec)) continue;
    std::error_code ignored;  // the database itself is already safe aside
    // The suffix goes after the stamp, so the moved files still carry the moved database's full
    // name plus "-wal" or "-shm".
    std::filesystem::rename(sidecar, destination.string() + suffix, ignored);
  }
  return destination;
}

}  // namespace cache::manifest::schema
