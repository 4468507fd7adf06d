#pragma once
// A thin owner of one SQLite connection. The engine's header stays in the
// .cpp files; callers see only what the manifest store needs.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"

struct sqlite3;

namespace cache::sqlite {

using errors::SqliteError;
class Statement;

class Connection {
 public:
  /// Opens `path` (passed to SQLite as is) with the given SQLite open flags
  /// and the default VFS. A path holding a NUL byte cannot reach SQLite and
  /// is refused.
  static base::Result<Connection, SqliteError> open(std::string_view path, int flags);
  /// A private database that lives only as long as the connection.
  static base::Result<Connection, SqliteError> open_in_memory();

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  /// Closes the connection; every statement made from it must be gone first.
  ~Connection();

  /// Closes now; later calls do nothing.
  void close();
  bool is_open() const { return db_ != nullptr; }

  base::Result<void, SqliteError> set_busy_timeout(std::chrono::milliseconds timeout);
  /// Runs every statement of `sql` in order, discarding rows.
  base::Result<void, SqliteError> execute_batch(const std::string& sql) const;
  /// Prepares one statement; the statement must not outlive the connection.
  base::Result<Statement, SqliteError> prepare(std::string_view sql) const;

  /// True while an explicit transaction is open on this connection.
  bool in_transaction() const;
  /// Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

  /// The error of the last failed call on this connection, reported as `rc`.
  SqliteError error_for(int rc) const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

/// The SQLite error of `rc` with SQLite's message for it on `db`, or the
/// code's own description when `db` gives none.
SqliteError engine_error(sqlite3* db, int rc);

}  // namespace cache::sqlite
