/*
 * Builds SQLite files in chosen states and reads or changes them through short-lived raw
 * connections. The versioned writer is the base: the other two manifest writers call it at the
 * latest version and then alter the closed file, one its user_version, the other a page. SQL
 * errors in `exec` become gtest failures rather than exceptions, so the code after them still
 * runs.
 */
#include "support/manifest_fixtures.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cache/manifest/schema.hpp"

namespace test_support {

namespace {

sqlite3* open_raw(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  // SQLite normally hands back a handle even when opening fails; it carries the error text and
  // still has to be closed by the caller.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(db);
  }
  return db;
}

void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    ADD_FAILURE() << "fixture SQL failed: " << (message ? message : "?") << "\n" << sql;
  }
  sqlite3_free(message);
}

const char* k_photo_insert =
    "INSERT INTO photos (id, engagement_id, staging_path, thumbnail_path, preview_path, capture_time, "
    "camera_serial, exif_json, created_at, updated_at) VALUES ('photo-1', 'eng-1', '/s/p1.cr3', '/t/p1.jpg', "
    "'/p/p1.jpg', '2024-05-01T10:00:00Z', 'SN1', '{}', '2024-05-01T10:00:00+00:00', '2024-05-01T10:00:00+00:00');";

}  // namespace

void write_manifest_at_version(const std::filesystem::path& path, std::uint32_t version) {
  namespace schema = cache::manifest::schema;
  sqlite3* db = open_raw(path);
  exec(db, std::string(schema::SCHEMA_SQL));
  exec(db, k_photo_insert);
  // MIGRATIONS[v] leads from version v to v + 1, so `version` must not exceed the number of
  // entries. For version 10, entries 0 to 9 run, the state row goes in after entry 1 and its
  // update follows entry 8. Later migrations thus meet rows already in place, as in a real
  // upgrade.
  for (std::uint32_t v = 0; v < version; ++v) {
    exec(db, std::string(schema::MIGRATIONS[v]));
    if (v + 1 == 2) {
      exec(db,
           "INSERT INTO engagement_state (engagement_id, state, created_at, updated_at) VALUES ('eng-1', "
           "'reopened', '2024-05-01T10:00:00+00:00', '2024-05-01T10:00:00+00:00');");
    }
    if (v + 1 == 9) exec(db, "UPDATE engagement_state SET finalize_previous_state = 'reopened';");
  }
  exec(db, "PRAGMA user_version = " + std::to_string(version) + ";");
  sqlite3_close(db);
}

void write_manifest_with_user_version(const std::filesystem::path& path, std::int64_t user_version) {
  write_manifest_at_version(path, cache::manifest::schema::LATEST_VERSION);
  sqlite3* db = open_raw(path);
  exec(db, "PRAGMA user_version = " + std::to_string(user_version) + ";");
  sqlite3_close(db);
}

void write_not_a_database(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 64; ++i) out << "this file is not a manifest, only text where a database should be\n";
}

void write_damaged_manifest(const std::filesystem::path& path) {
  write_manifest_at_version(path, cache::manifest::schema::LATEST_VERSION);
  sqlite3* db = open_raw(path);
  exec(db, "BEGIN;");
  // Each row holds over 200 bytes, so a 4096-byte page takes fewer than 20 and the 400 rows spread
  // over more than 20 pages. One transaction spares a commit per row.
  for (int i = 0; i < 400; ++i) {
    exec(db,
         "INSERT INTO photos (id, engagement_id, staging_path, thumbnail_path, preview_path, capture_time, "
         "exif_json, created_at, updated_at) VALUES ('filler-" +
             std::to_string(i) + "', 'eng-1', '" + std::string(200, 'x') + "', '', '', '2024', '{}', '', '');");
  }
  exec(db, "COMMIT;");
  sqlite3_close(db);
  // Page 3 holds photo rows (page 1 is the schema, page 2 the photos root):
  // a garbage header there is what a torn write or a bad sector looks like.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // Pages count from 1, so page 3 starts at byte 8192 with 4096-byte pages. Opening for both in
  // and out keeps the other bytes, including the file header on page 1.
  file.seekp(2 * 4096);
  const std::string garbage(32, '\xFF');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void execute_sql(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = open_raw(path);
  // Waits up to five seconds for a lock held by another connection before reporting busy.
  sqlite3_busy_timeout(db, 5000);
  exec(db, sql);
  sqlite3_close(db);
}

std::string query_text(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = open_raw(path);
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    // The text belongs to the statement, so it is copied before the finalize, which in turn must
    // precede the close.
    if (text != nullptr) out = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

}  // namespace test_support
