/*
 * Owns one SQLite connection from open to close and turns failed engine calls into SqliteError. A
 * move leaves the source with a null handle, so two objects never close the same one. Errors go
 * through engine_error, which reads the connection's latest error state and so has to run before
 * another call changes it.
 */
#include "cache/sqlite/connection.hpp"

#include <sqlite3.h>

#include <utility>

#include "cache/sqlite/statement.hpp"

namespace cache::sqlite {

SqliteError engine_error(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
  // sqlite3_errmsg describes the latest call on the connection; when that is
  // not the failure being reported, the code's own description is truer.
  const int latest = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_OK;
  if (message == nullptr || latest != rc) return SqliteError::engine(rc, {});
  return SqliteError::engine(rc, message);
}

base::Result<Connection, SqliteError> Connection::open(std::string_view path, int flags) {
  // c_str() ends at the first NUL, so "a\0b" would open a file named "a".
  if (path.find('\0') != std::string_view::npos)
    return base::fail(SqliteError::engine(SQLITE_MISUSE, "file name contains a NUL byte"));
  const std::string owned(path);
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(owned.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. The handle holds the message, so
    // the error is read before it is closed.
    SqliteError error = db != nullptr ? engine_error(db, sqlite3_extended_errcode(db)) : SqliteError::engine(rc, {});
    sqlite3_close_v2(db);
    return base::fail(std::move(error));
  }
  // Without this, calls would return primary codes while engine_error compares against the
  // extended one, and a fitting message could be dropped.
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

base::Result<Connection, SqliteError> Connection::open_in_memory() {
  return open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (db_ == nullptr) return;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

base::Result<void, SqliteError> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
  const int rc = sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
  if (rc != SQLITE_OK) return base::fail(engine_error(db_, rc));
  return {};
}

base::Result<void, SqliteError> Connection::execute_batch(const std::string& sql) const {
  // Stops at the first failing statement; what ran before it stays in effect unless an enclosing
  // transaction is rolled back.
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return base::fail(engine_error(db_, sqlite3_extended_errcode(db_)));
  return {};
}

base::Result<Statement, SqliteError> Connection::prepare(std::string_view sql) const {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed because a string_view need not end in NUL. Only the first statement in
  // the text is compiled.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return base::fail(engine_error(db_, sqlite3_extended_errcode(db_)));
  }
  return Statement(db_, stmt);
}

bool Connection::in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

SqliteError Connection::error_for(int rc) const { return engine_error(db_, rc); }

}  // namespace cache::sqlite
