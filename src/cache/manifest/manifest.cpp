#include "cache/manifest/manifest.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/utf8.hpp"
#include "cache/manifest/schema.hpp"
#include "cache/sqlite/statement.hpp"
#include "logging/log.hpp"

namespace cache::manifest {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest";
constexpr std::string_view k_schema_log_target = "lumenfold_photographer_lib::cache::manifest::schema";
constexpr int k_open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(k_open_flags == 0x8046);
constexpr std::chrono::milliseconds k_busy_timeout{5000};

// The cheap checks of a file already verified in this run. Any failure
// sends the caller to full verification with the same connection.
bool fast_path_holds(const sqlite::Connection& connection) {
  auto version = schema::get_user_version(connection);
  if (!version) {
    LF_DEBUG(k_log_target, "manifest user_version unreadable; re-verifying: " + version.error().message());
    return false;
  }
  if (*version != schema::LATEST_VERSION) {
    LF_DEBUG(k_log_target, "manifest user_version " + std::to_string(*version) + " is not latest; re-verifying");
    return false;
  }
  auto statement = connection.prepare("SELECT count(*) FROM sqlite_master");
  if (statement) {
    auto row = statement->step();
    if (row && *row) return true;
    const errors::SqliteError e = row ? errors::SqliteError::no_rows() : std::move(row).error();
    LF_DEBUG(k_log_target, "manifest schema unreadable; re-verifying: " + e.message());
    return false;
  }
  LF_DEBUG(k_log_target, "manifest schema unreadable; re-verifying: " + statement.error().message());
  return false;
}

enum class Integrity { Healthy, Corrupt };

base::Result<Integrity, ManifestError> quick_check(const sqlite::Connection& connection) {
  auto could_not_run = [](errors::SqliteError e) -> base::Result<Integrity, ManifestError> {
    LF_WARN(k_schema_log_target, "manifest quick_check could not run (not treated as corruption): " + e.message());
    return base::fail(ManifestError(std::move(e)));
  };
  auto corrupt_code = [](const errors::SqliteError& e) {
    return e.kind == errors::SqliteErrorKind::Engine &&
           (e.primary_code() == SQLITE_CORRUPT || e.primary_code() == SQLITE_NOTADB);
  };
  auto statement = connection.prepare("PRAGMA quick_check(1)");
  if (!statement) {
    if (corrupt_code(statement.error())) {
      LF_ERROR(k_schema_log_target, "manifest quick_check reported corruption: " + statement.error().message());
      return Integrity::Corrupt;
    }
    return could_not_run(std::move(statement).error());
  }
  auto row = statement->step();
  if (!row) {
    if (corrupt_code(row.error())) {
      LF_ERROR(k_schema_log_target, "manifest quick_check reported corruption: " + row.error().message());
      return Integrity::Corrupt;
    }
    return could_not_run(std::move(row).error());
  }
  if (!*row) return could_not_run(errors::SqliteError::no_rows());
  auto text = statement->text(0);
  if (!text) return could_not_run(std::move(text).error());
  return *text == "ok" ? Integrity::Healthy : Integrity::Corrupt;
}

// Switching a rollback-journal file to WAL reads the header first and then
// needs the write lock. When another process does the same at that moment,
// SQLite answers "database is locked" at once instead of waiting (one of the
// two must give up its read lock), so the switch waits out the same busy
// time-out here. Once either process has switched, the other's switch is a
// no-op.
base::Result<void, ManifestError> switch_to_wal(const sqlite::Connection& connection) {
  const auto deadline = std::chrono::steady_clock::now() + k_busy_timeout;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    auto statement = connection.prepare("PRAGMA journal_mode = 'WAL'");
    if (!statement) return base::fail(std::move(statement).error());
    auto wal = statement->run();
    if (wal) return {};
    const auto& e = wal.error();
    const bool busy = e.kind == errors::SqliteErrorKind::Engine && e.primary_code() == SQLITE_BUSY;
    if (!busy || std::chrono::steady_clock::now() + pause > deadline) return base::fail(std::move(wal).error());
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

// Integrity check, WAL, base schema and migrations, or the quarantine of a
// corrupt file when asked for. Runs under the first-open lock.
base::Result<void, ManifestError> verify_fully(const std::filesystem::path& path, sqlite::Connection& connection,
                                               OnCorrupt on_corrupt) {
  auto integrity = quick_check(connection);
  if (!integrity) return base::fail(std::move(integrity).error());
  if (*integrity == Integrity::Healthy) {
    // A newer build's file is refused before anything is written to it,
    // not even the journal mode.
    auto version = schema::get_user_version(connection);
    if (!version) return base::fail(std::move(version).error());
    if (*version > schema::LATEST_VERSION) return base::fail(schema::newer_than_supported(*version));
    auto wal = switch_to_wal(connection);
    if (!wal) return base::fail(std::move(wal).error());
    auto base_schema = connection.execute_batch(std::string(schema::SCHEMA_SQL));
    if (!base_schema) return base::fail(ManifestError::Migration{base_schema.error().message()});
    return schema::run_migrations(connection);
  }
  if (on_corrupt == OnCorrupt::LeaveInPlace)
    return base::fail(errors::SqliteError::engine(
        SQLITE_CORRUPT, "manifest at " + base::display_path(path) + " failed its integrity check; left in place"));
  // The quarantine must not count this connection as a holder of the file.
  connection.close();
  auto quarantined = open_registry::open_manifests().quarantine_if_sole_holder(path);
  if (!quarantined) return base::fail(std::move(quarantined).error());
  if (*quarantined) {
    LF_ERROR(k_log_target, "manifest at " + base::display_path(path) + " was corrupt; quarantined to " +
                               base::display_path(**quarantined));
    return base::fail(ManifestError::Corrupt{path, **quarantined});
  }
  LF_ERROR(k_log_target, "manifest at " + base::display_path(path) +
                             " reported corruption but another connection has it open; left in place until it is "
                             "closed");
  return base::fail(ManifestError::CorruptInUse{path});
}

}  // namespace

base::Result<Manifest, ManifestError> Manifest::open(const std::filesystem::path& path, OnCorrupt on_corrupt) {
  LF_DEBUG(k_log_target, "opening session manifest at " + base::display_path(path));
  auto guard = open_registry::open_manifests().acquire(path);

  auto opened = sqlite::Connection::open(path.native(), k_open_flags);
  if (!opened) return base::fail(std::move(opened).error());
  sqlite::Connection connection = std::move(opened).value();
  auto timeout = connection.set_busy_timeout(k_busy_timeout);
  if (!timeout) return base::fail(std::move(timeout).error());

  const auto before = open_registry::file_identity(path);
  const auto verified = open_registry::verified_manifests().lookup(path);
  if (verified && *verified == before && fast_path_holds(connection))
    return Manifest(std::move(guard), std::move(connection));

  base::Result<void, ManifestError> outcome;
  {
    std::lock_guard lock(open_registry::first_open_lock());
    outcome = verify_fully(path, connection, on_corrupt);
  }
  if (!outcome) {
    connection.close();
    open_registry::verified_manifests().remove(path);
    return base::fail(std::move(outcome).error());
  }
  // A file replaced while it was verified is not the one that passed.
  const auto after = open_registry::file_identity(path);
  if (!(before && before != after)) open_registry::verified_manifests().insert(path, after);
  return Manifest(std::move(guard), std::move(connection));
}

base::Result<Manifest, ManifestError> Manifest::open_in_memory() {
  auto opened = sqlite::Connection::open(":memory:", k_open_flags);
  if (!opened) return base::fail(std::move(opened).error());
  sqlite::Connection connection = std::move(opened).value();
  // The same requests as a file manifest. A database in memory keeps its
  // memory journal and answers the WAL request with "memory"; that is no
  // failure.
  auto journal = connection.execute_batch("PRAGMA journal_mode = 'WAL'");
  if (!journal) return base::fail(std::move(journal).error());
  auto timeout = connection.set_busy_timeout(k_busy_timeout);
  if (!timeout) return base::fail(std::move(timeout).error());
  auto base_schema = connection.execute_batch(std::string(schema::SCHEMA_SQL));
  if (!base_schema) return base::fail(ManifestError::Migration{base_schema.error().message()});
  auto migrated = schema::run_migrations(connection);
  if (!migrated) return base::fail(std::move(migrated).error());
  return Manifest(std::nullopt, std::move(connection));
}

}  // namespace cache::manifest
