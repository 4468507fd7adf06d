#pragma once
// The one error type of the manifest store.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "base/io_error.hpp"

namespace errors {

enum class SqliteErrorKind : std::uint8_t { Engine, NoRows, Conversion, InvalidColumnType, Utf8 };

/// A failure of the SQLite layer: an engine call, or a stored value that
/// cannot become the field it is read into.
struct SqliteError {
  SqliteErrorKind kind = SqliteErrorKind::Engine;
  int code = 0;           // Engine: the extended result code
  std::string text;       // Engine: the message; Conversion: the inner error's text; Utf8: the fault
  std::string type_name;  // Conversion, InvalidColumnType: "Null", "Integer", "Real", "Text" or "Blob"
  int index = 0;          // zero-based column position in the statement
  std::string column;     // InvalidColumnType: the column name

  /// `message` is SQLite's text for the call; when empty the code's
  /// description is used instead.
  static SqliteError engine(int extended_code, std::string message);
  static SqliteError no_rows();
  static SqliteError conversion(std::string type_name, int index, std::string inner);
  static SqliteError invalid_column_type(std::string type_name, int index, std::string column);
  static SqliteError utf8(std::string fault, int index);

  /// The primary result code of an engine failure (extended bits removed).
  int primary_code() const { return code & 0xFF; }
  std::string message() const;
};

enum class ManifestErrorKind : std::uint8_t {
  Sqlite,
  Io,
  Corrupt,
  CorruptInUse,
  Migration,
  InvalidStoredValue,
  PhotoNotFound,
  EngagementStateMissing,
  ResetStateForbidden,
  Serialization,
  InvalidEngagementId,
  AppDataDirUnavailable,
  SessionMissing,
};

struct ManifestError {
  struct Sqlite {
    SqliteError error;
  };
  struct Io {
    base::IoError error;
  };
  struct Corrupt {
    std::filesystem::path path;
    std::filesystem::path quarantined;
  };
  struct CorruptInUse {
    std::filesystem::path path;
  };
  struct Migration {
    std::string message;
  };
  struct InvalidStoredValue {
    std::string column;  // a fixed label: the column, or the table for whole-row enumerations
    std::string value;
  };
  struct PhotoNotFound {
    std::string id;
  };
  struct EngagementStateMissing {
    std::string id;
  };
  struct ResetStateForbidden {
    std::string engagement_id;
    std::string current_state;
  };
  struct Serialization {
    std::string message;
  };
  struct InvalidEngagementId {};
  struct AppDataDirUnavailable {
    std::string message;
  };
  struct SessionMissing {
    std::string id;
  };

  // Alternatives in the order of ManifestErrorKind.
  using Value = std::variant<Sqlite, Io, Corrupt, CorruptInUse, Migration, InvalidStoredValue, PhotoNotFound,
                             EngagementStateMissing, ResetStateForbidden, Serialization, InvalidEngagementId,
                             AppDataDirUnavailable, SessionMissing>;
  Value value;

  template <class V>
    requires std::is_constructible_v<Value, V&&>
  ManifestError(V&& v) : value(std::forward<V>(v)) {}
  ManifestError(SqliteError e) : value(Sqlite{std::move(e)}) {}
  ManifestError(base::IoError e) : value(Io{std::move(e)}) {}

  ManifestErrorKind kind() const { return static_cast<ManifestErrorKind>(value.index()); }
  template <class V>
  const V* as() const {
    return std::get_if<V>(&value);
  }

  /// The display text; every other use of the error goes through it.
  std::string message() const;
  /// The derived debug form: `Name("value")`, `Name { field: "v", ... }` or `Name`.
  std::string debug() const;
  /// The underlying SQLite error of `Sqlite`, else null.
  const SqliteError* sqlite_source() const;
  /// The underlying I/O error of `Io`, else null.
  const base::IoError* io_source() const;
};

}  // namespace errors
