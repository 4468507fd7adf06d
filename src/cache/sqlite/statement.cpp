/*
 * Wraps one prepared statement: bind values, step to a row, read its columns, then reset to run it
 * again. Binds share bind_rc_, which holds the first failure until step reports it, and the
 * readers look at the row the last step produced. Required readers check the stored type before
 * fetching; the optional ones test for NULL first and then hand over to a required one. Parameters
 * count from 1 but columns from 0.
 */
#include "cache/sqlite/statement.hpp"

#include <sqlite3.h>

#include <utility>

#include "base/utf8.hpp"
#include "cache/sqlite/connection.hpp"

namespace cache::sqlite {

// The source keeps a null stmt_, and finalizing null does nothing, so its destructor has no effect
// on the moved statement.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_rc_(other.bind_rc_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The old statement is released before its pointer is overwritten. Without the self check
    // above, a self-move would leave stmt_ pointing at a finalized statement.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    bind_rc_ = other.bind_rc_;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::note_bind(int rc) {
  // The first failure wins: binds returning 0, 25 and 21 leave 25 here. Later good binds and reset
  // do not clear it.
  if (rc != SQLITE_OK && bind_rc_ == SQLITE_OK) bind_rc_ = rc;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT: SQLite copies, so a temporary argument cannot dangle.
  note_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  // An empty optional becomes SQL NULL, while a present but empty string is bound as zero-length
  // text.
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Statement& Statement::bind(int index, std::int64_t value) {
  note_bind(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  note_bind(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::optional<double> value) {
  return value ? bind(index, *value) : bind_null(index);
}

Statement& Statement::bind(int index, std::optional<std::int64_t> value) {
  return value ? bind(index, *value) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
  note_bind(sqlite3_bind_null(stmt_, index));
  return *this;
}

base::Result<bool, SqliteError> Statement::step() {
  // Reported before the engine runs, so a statement with a failed bind never executes. If another
  // call on the connection has come since, engine_error falls back to the code's own description.
  if (bind_rc_ != SQLITE_OK) return base::fail(engine_error(db_, bind_rc_));
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return base::fail(engine_error(db_, sqlite3_extended_errcode(db_)));
}

base::Result<void, SqliteError> Statement::run() {
  // A plain INSERT is done after one step; a query yielding 3 rows takes 4, the last one reporting
  // done.
  for (;;) {
    auto more = step();
    if (!more) return base::fail(std::move(more).error());
    if (!*more) return {};
  }
}

// sqlite3_reset returns the error of the previous step again, which step has already reported, so
// the result is dropped.
void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string_view Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name != nullptr ? std::string_view(name) : std::string_view();
}

// Compares names exactly, case included, and returns the leftmost match when two columns share a
// name.
int Statement::column_index(std::string_view name) const {
  const int count = column_count();
  for (int i = 0; i < count; ++i)
    if (column_name(i) == name) return i;
  return -1;
}

std::string_view Statement::column_type_name(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

bool Statement::column_is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

SqliteError Statement::invalid_type(int index) const {
  return SqliteError::invalid_column_type(std::string(column_type_name(index)), index, std::string(column_name(index)));
}

base::Result<std::string_view, SqliteError> Statement::text_view(int index) const {
  // Checked first because sqlite3_column_text converts: the integer 42 would come back as "42"
  // instead of an error.
  if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return base::fail(invalid_type(index));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // The size is asked for after the text call, as SQLite advises, and it keeps embedded NUL bytes
  // that a C string length would stop at.
  const std::string_view text(bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
  if (const auto bad = base::first_invalid_utf8(text))
    return base::fail(SqliteError::utf8("invalid utf-8 sequence at byte " + std::to_string(*bad), index));
  return text;
}

base::Result<std::optional<std::string_view>, SqliteError> Statement::optional_text_view(int index) const {
  // NULL has to be caught here, because text_view treats it as an invalid type.
  if (column_is_null(index)) return std::optional<std::string_view>();
  auto text = text_view(index);
  if (!text) return base::fail(std::move(text).error());
  return std::optional<std::string_view>(*text);
}

base::Result<std::string, SqliteError> Statement::text(int index) const {
  auto view = text_view(index);
  if (!view) return base::fail(std::move(view).error());
  // Copies the bytes, so unlike the view the result survives the next step or reset.
  return std::string(*view);
}

base::Result<std::optional<std::string>, SqliteError> Statement::optional_text(int index) const {
  if (column_is_null(index)) return std::optional<std::string>();
  auto view = text_view(index);
  if (!view) return base::fail(std::move(view).error());
  return std::optional<std::string>(std::string(*view));
}

base::Result<std::int64_t, SqliteError> Statement::integer(int index) const {
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return base::fail(invalid_type(index));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

base::Result<std::optional<std::int64_t>, SqliteError> Statement::optional_integer(int index) const {
  if (column_is_null(index)) return std::optional<std::int64_t>();
  auto value = integer(index);
  if (!value) return base::fail(std::move(value).error());
  return std::optional<std::int64_t>(*value);
}

base::Result<double, SqliteError> Statement::real(int index) const {
  // A REAL column hands back integers as reals already; an INTEGER value here
  // comes from an expression and widens without loss of meaning.
  const int type = sqlite3_column_type(stmt_, index);
  // An integer 3 reads as 3.0, but the text "3" is refused, not parsed.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return base::fail(invalid_type(index));
  return sqlite3_column_double(stmt_, index);
}

base::Result<std::optional<double>, SqliteError> Statement::optional_real(int index) const {
  if (column_is_null(index)) return std::optional<double>();
  auto value = real(index);
  if (!value) return base::fail(std::move(value).error());
  return std::optional<double>(*value);
}

base::Result<bool, SqliteError> Statement::flag(int index) const {
  auto value = integer(index);
  if (!value) return base::fail(std::move(value).error());
  // 0 is false; 1, 2 and -1 are all true. NULL does not get this far, since integer rejects it.
  return *value != 0;
}

base::Result<std::optional<bool>, SqliteError> Statement::optional_flag(int index) const {
  if (column_is_null(index)) return std::optional<bool>();
  auto value = flag(index);
  if (!value) return base::fail(std::move(value).error());
  return std::optional<bool>(*value);
}

}  // namespace cache::sqlite
