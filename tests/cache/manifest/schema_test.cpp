/*
 * Pins the manifest's on-disk schema and what opening a file does to it. A fresh file and one from
 * each older version must end up with the same tables, columns and indexes, while files that
 * cannot be migrated are refused with an exact message. Tests prepare a file by path, let
 * Manifest::open migrate it, then inspect it through query_text. The expected shapes are the
 * string constants below, so a new schema version has to update them together with the version
 * numbers in the tests.
 */
#include "cache/manifest/schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/manifest/manifest.hpp"
#include "cache/sqlite/connection.hpp"
#include "support/manifest_fixtures.hpp"

namespace {

namespace schema = cache::manifest::schema;
using cache::manifest::Manifest;
using test_support::query_text;
using test_support::TempDir;

// "name type notnull default pk" for every column, in table order.
std::string columns_of(const std::filesystem::path& path, const std::string& table) {
  // The word notnull is quoted because it is also an SQLite operator. A column without a default
  // has a NULL dflt_value, and NULL joined to text is NULL, which group_concat would skip, so
  // ifnull puts '-' there. The default is shown as SQL text with its quotes, as in "status TEXT 1
  // 'ingested' 0".
  return query_text(path,
                    "SELECT group_concat(name || ' ' || type || ' ' || \"notnull\" || ' ' || ifnull(dflt_value, '-') "
                    "|| ' ' || pk, ', ') FROM pragma_table_info('" +
                        table + "')");
}

// An entry such as "id TEXT 0 - 1" means no NOT NULL, no default, first column of the primary key.
// Order matters: ALTER TABLE appends new columns at the end, and fresh and migrated files are
// compared with this same string, so the fresh schema must list columns in the order the
// migrations leave them.
const std::string k_photos_columns =
    "id TEXT 0 - 1, engagement_id TEXT 1 - 0, staging_path TEXT 1 - 0, thumbnail_path TEXT 1 - 0, "
    "preview_path TEXT 1 - 0, capture_time TEXT 1 - 0, camera_serial TEXT 0 - 0, exif_json TEXT 1 - 0, "
    "burst_index INTEGER 0 - 0, cluster_id TEXT 0 - 0, cull_score REAL 0 - 0, "
    "cull_decision TEXT 1 'pending' 0, status TEXT 1 'ingested' 0, edited_jpeg_path TEXT 0 - 0, "
    "export_filename TEXT 0 - 0, editor_rejected INTEGER 0 - 0, edited_thumbnail_path TEXT 0 - 0, "
    "edited_preview_path TEXT 0 - 0, uploaded_at TEXT 0 - 0, gallery_photo_id TEXT 0 - 0, "
    "created_at TEXT 1 - 0, updated_at TEXT 1 - 0, bucket_student_id TEXT 0 - 0, "
    "bucket_confidence TEXT 0 - 0, xmp_rating INTEGER 0 - 0, face_signals_json TEXT 0 - 0, "
    "camera_offset_id TEXT 0 - 0, ingest_mode TEXT 1 'copy' 0, manually_decided INTEGER 1 0 0, "
    "published_source_sha256 TEXT 0 - 0";
// In "recovery_attempts INTEGER 1 0 0" the digits are NOT NULL, a default of 0 and not part of the
// key.
const std::string k_engagement_state_columns =
    "engagement_id TEXT 0 - 1, state TEXT 1 'collecting' 0, finalized_at TEXT 0 - 0, "
    "last_mobile_session_fetch_at TEXT 0 - 0, cull_outcome TEXT 0 - 0, cull_reviewed_at TEXT 0 - 0, "
    "gallery_id TEXT 0 - 0, created_at TEXT 1 - 0, updated_at TEXT 1 - 0, recovery_attempts INTEGER 1 0 0, "
    "publish_state TEXT 0 - 0, publish_recovery_attempts INTEGER 1 0 0";
// The last digits 1, 2 and 3 give each column's place in the composite key: engagement, student,
// then window start.
const std::string k_sessions_columns =
    "engagement_id TEXT 1 - 1, student_id TEXT 1 - 2, window_start TEXT 1 - 3, window_end TEXT 1 - 0, "
    "camera_serial TEXT 0 - 0, camera_offset_seconds REAL 1 - 0, fetched_at TEXT 1 - 0, "
    "camera_offset_id TEXT 0 - 0";
const std::string k_offset_status_columns =
    "camera_offset_id TEXT 1 - 1, engagement_id TEXT 1 - 2, status TEXT 1 'used' 0, updated_at TEXT 1 - 0";
const std::string k_model_install_columns =
    "model_id TEXT 0 - 1, source TEXT 1 - 0, local_path TEXT 0 - 0, bytes_total INTEGER 0 - 0, "
    "bytes_downloaded INTEGER 0 - 0, status TEXT 1 'pending' 0, sha256 TEXT 0 - 0, downloaded_at TEXT 0 - 0, "
    "failed_reason TEXT 0 - 0, created_at TEXT 1 - 0, updated_at TEXT 1 - 0";
// Each entry is an index name followed by its table, sorted by index name.
const std::string k_indexes =
    "idx_camera_offset_status_engagement camera_offset_status, idx_photos_bucket photos, "
    "idx_photos_capture_time photos, idx_photos_engagement photos, idx_photos_engagement_bucket photos, "
    "idx_photos_export_filename photos, idx_photos_status photos";

void expect_latest_schema(const std::filesystem::path& path) {
  EXPECT_EQ(query_text(path, "PRAGMA user_version"), "14");
  // Lists every table in the file, so an extra one fails the check just as a missing one does.
  EXPECT_EQ(query_text(path, "SELECT group_concat(name, ', ') FROM (SELECT name FROM sqlite_master WHERE type = "
                             "'table' ORDER BY name)"),
            "camera_offset_status, engagement_state, mobile_sessions_cache, model_install, photos");
  EXPECT_EQ(columns_of(path, "photos"), k_photos_columns);
  EXPECT_EQ(columns_of(path, "engagement_state"), k_engagement_state_columns);
  EXPECT_EQ(columns_of(path, "mobile_sessions_cache"), k_sessions_columns);
  EXPECT_EQ(columns_of(path, "camera_offset_status"), k_offset_status_columns);
  EXPECT_EQ(columns_of(path, "model_install"), k_model_install_columns);
  // SQLite stores no SQL text for the indexes it creates itself for primary keys, so this
  // condition leaves only those made by CREATE INDEX.
  EXPECT_EQ(query_text(path, "SELECT group_concat(name || ' ' || tbl_name, ', ') FROM (SELECT name, tbl_name FROM "
                             "sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name)"),
            k_indexes);
  // The name list above cannot show a collation. SQLite uses an index for a case-insensitive
  // comparison only if the index has the same collation, so it is checked separately.
  EXPECT_EQ(query_text(path, "SELECT sql LIKE '%COLLATE NOCASE%' FROM sqlite_master WHERE name = "
                             "'idx_photos_export_filename'"),
            "1");
}

TEST(Schema, FreshManifestIsLatestInWalWithExactColumns) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  {
    // The inner scope destroys the manifest before the file is inspected.
    auto manifest = Manifest::open(path);
    ASSERT_TRUE(manifest) << manifest.error().message();
  }
  expect_latest_schema(path);
  // WAL mode is recorded in the database file, so a different connection reports it too.
  EXPECT_EQ(query_text(path, "PRAGMA journal_mode"), "wal");
}

// The parameter is the user_version the file starts from.
class MigratesFrom : public testing::TestWithParam<std::uint32_t> {};
TEST_P(MigratesFrom, OlderVersionReachesLatestKeepingRows) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_manifest_at_version(path, GetParam());
  {
    auto manifest = Manifest::open(path);
    ASSERT_TRUE(manifest) << manifest.error().message();
  }
  expect_latest_schema(path);
  // Rows from before a column existed read its default.
  EXPECT_EQ(query_text(path, "SELECT ingest_mode || ' ' || manually_decided || ' ' || "
                             "ifnull(published_source_sha256, 'null') FROM photos WHERE id = 'photo-1'"),
            "copy 0 null");
  // The engagement_state row is looked for only in files that started at version 2 or later.
  if (GetParam() >= 2) {
    EXPECT_EQ(query_text(path, "SELECT state FROM engagement_state WHERE engagement_id = 'eng-1'"), "collecting");
  }
}
// Range leaves out its end, so this runs versions 0 to 13. The end has to rise with the latest
// version.
INSTANTIATE_TEST_SUITE_P(EveryOlderVersion, MigratesFrom, testing::Range<std::uint32_t>(0, 14));

TEST(Schema, NewerFileIsRefusedAndLeftByteIdentical) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_manifest_with_user_version(path, 20);
  // Taken before the open, so even a change to the file header would show up in the comparison.
  const std::string before = test_support::read_file(path);
  auto manifest = Manifest::open(path);
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().message(),
            "Manifest migration failed: manifest user_version 20 is newer than this app supports (LATEST_VERSION "
            "14) \u2014 this app is older than the build that wrote this manifest; update the app or re-seed this "
            "manifest");
  // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary file.
  EXPECT_TRUE(test_support::read_file(path) == before) << "the refused file changed";
}

TEST(Schema, NegativeVersionIsAMigrationError) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  // SQLite keeps user_version as a signed 32-bit number, so a file can hold -3. It gets its own
  // message instead of being treated as a very old version.
  test_support::write_manifest_with_user_version(path, -3);
  auto manifest = Manifest::open(path);
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().message(), "Manifest migration failed: user_version -3 is negative");
}

TEST(Schema, VersionBehindItsSchemaIsReportedInconsistentAndKeepsVersion) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_manifest_at_version(path, 3);
  // Adds by hand the column that migration 3 is about to add, so that step fails with SQLite's
  // duplicate column error.
  test_support::execute_sql(path, "ALTER TABLE photos ADD COLUMN camera_offset_id TEXT;");
  auto manifest = Manifest::open(path);
  ASSERT_FALSE(manifest);
  EXPECT_EQ(manifest.error().message(),
            "Manifest migration failed: migration 3 (manifest at user_version 3, target 14): duplicate column name: "
            "camera_offset_id \u2014 on-disk schema is inconsistent with its version cursor; rebuild this manifest");
  // The version must stay at 3 along with the schema: if it moved on while the changes were
  // undone, the next open would skip them.
  EXPECT_EQ(query_text(path, "PRAGMA user_version"), "3");
  // The failed pass left nothing half-applied.
  EXPECT_EQ(query_text(path, "SELECT count(*) FROM pragma_table_info('mobile_sessions_cache') WHERE name = "
                             "'camera_offset_id'"),
            "0");
}

TEST(Schema, LatestVersionRunsNoTransaction) {
  auto connection = cache::sqlite::Connection::open_in_memory();
  ASSERT_TRUE(connection);
  ASSERT_TRUE(connection->execute_batch(std::string(schema::SCHEMA_SQL)));
  // This first run brings the base schema to the latest version, so the run inside the transaction
  // below has nothing left to migrate.
  ASSERT_TRUE(schema::run_migrations(*connection));
  ASSERT_EQ(*schema::get_user_version(*connection), 14u);
  // Inside a transaction BEGIN IMMEDIATE would fail; at 14 none is begun.
  ASSERT_TRUE(connection->execute_batch("BEGIN"));
  EXPECT_TRUE(schema::run_migrations(*connection));
  // COMMIT fails without an open transaction, so this also shows that run_migrations did not end
  // the caller's.
  ASSERT_TRUE(connection->execute_batch("COMMIT"));
}

}  // namespace
