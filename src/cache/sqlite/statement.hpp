#pragma once
// One prepared statement: positional binding, stepping, and column readers
// whose failures are the SQLite layer's row-read errors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace cache::sqlite {

using errors::SqliteError;

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binding is positional (1-based). A failed bind is kept and reported by
  // the next step, so a chain of binds needs one check.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::optional<double> value);
  Statement& bind(int index, std::optional<std::int64_t> value);
  Statement& bind_null(int index);

  /// Advances: true when a row is ready to read, false when done.
  base::Result<bool, SqliteError> step();
  /// Steps until the statement is done, ignoring rows.
  base::Result<void, SqliteError> run();
  /// Makes the statement ready to run again; bindings stay.
  void reset();

  int column_count() const;
  std::string_view column_name(int index) const;
  /// The position of the result column called `name`, or -1.
  int column_index(std::string_view name) const;
  /// "Null", "Integer", "Real", "Text" or "Blob".
  std::string_view column_type_name(int index) const;
  bool column_is_null(int index) const;

  // Readers of the current row. A value of another storage class (NULL in a
  // required field included) is the invalid-type error; text that is not
  // UTF-8 is the UTF-8 error.
  /// The bytes stay valid until the next step, reset or read of this column.
  base::Result<std::string_view, SqliteError> text_view(int index) const;
  base::Result<std::optional<std::string_view>, SqliteError> optional_text_view(int index) const;
  base::Result<std::string, SqliteError> text(int index) const;
  base::Result<std::optional<std::string>, SqliteError> optional_text(int index) const;
  base::Result<std::int64_t, SqliteError> integer(int index) const;
  base::Result<std::optional<std::int64_t>, SqliteError> optional_integer(int index) const;
  base::Result<double, SqliteError> real(int index) const;
  base::Result<std::optional<double>, SqliteError> optional_real(int index) const;
  /// Any integer; non-zero is true.
  base::Result<bool, SqliteError> flag(int index) const;
  base::Result<std::optional<bool>, SqliteError> optional_flag(int index) const;

 private:
  SqliteError invalid_type(int index) const;
  void note_bind(int rc);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int bind_rc_ = 0;  // first failed bind, reported by step()
};

}  // namespace cache::sqlite
