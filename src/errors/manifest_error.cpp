/*
 * Builds SQLite and manifest errors and turns them into text. The SqliteError factories fill only
 * the fields their kind uses, and its message() reads those same fields back. ManifestError has
 * two text forms, a sentence for display and a debug form that names the case and quotes its
 * values, each produced by a visitor over the variant. Two accessors expose the wrapped SQLite or
 * I/O error to callers that need more than text.
 */
#include "errors/manifest_error.hpp"

#include <sqlite3.h>

#include "base/utf8.hpp"

namespace errors {

// Expects the extended result code, from which primary_code() later keeps the low 8 bits: 2067 &
// 0xFF is 19.
SqliteError SqliteError::engine(int extended_code, std::string message) {
  // With code 5 and no message this gives "Error code 5: database is locked".
  if (message.empty()) message = "Error code " + std::to_string(extended_code) + ": " + sqlite3_errstr(extended_code);
  // The values are positional: kind, code, text, type_name, index, column. Three of the fields are
  // strings, so reordering the struct could still compile while putting text in the wrong one.
  return SqliteError{SqliteErrorKind::Engine, extended_code, std::move(message), {}, 0, {}};
}

SqliteError SqliteError::no_rows() { return SqliteError{SqliteErrorKind::NoRows, 0, {}, {}, 0, {}}; }

// The inner error's text is stored in text, the same field that holds the engine's message, so its
// meaning depends on kind.
SqliteError SqliteError::conversion(std::string type_name, int index, std::string inner) {
  return SqliteError{SqliteErrorKind::Conversion, 0, std::move(inner), std::move(type_name), index, {}};
}

SqliteError SqliteError::invalid_column_type(std::string type_name, int index, std::string column) {
  return SqliteError{SqliteErrorKind::InvalidColumnType, 0, {}, std::move(type_name), index, std::move(column)};
}

// The fault is the beginning of the final message, to which message() adds the column position.
SqliteError SqliteError::utf8(std::string fault, int index) {
  return SqliteError{SqliteErrorKind::Utf8, 0, std::move(fault), {}, index, {}};
}

// Only the fields set by the matching factory are read. For example, conversion("Text", 2, "bad
// date") yields "Conversion error from type Text at index: 2, bad date".
std::string SqliteError::message() const {
  switch (kind) {
    case SqliteErrorKind::Engine: return text;
    case SqliteErrorKind::NoRows: return "Query returned no rows";
    case SqliteErrorKind::Conversion:
      return "Conversion error from type " + type_name + " at index: " + std::to_string(index) + ", " + text;
    case SqliteErrorKind::InvalidColumnType:
      return "Invalid column type " + type_name + " at index: " + std::to_string(index) + ", name: " + column;
    case SqliteErrorKind::Utf8: return text + " at index " + std::to_string(index);
  }
  // Reached only by a kind value outside the enumeration.
  return text;
}

namespace {

std::string message_of(const ManifestError::Value& value) {
  using E = ManifestError;
  // Needs an overload for each alternative of Value, or std::visit does not compile.
  struct Visitor {
    std::string operator()(const E::Sqlite& e) const { return "SQLite error: " + e.error.message(); }
    std::string operator()(const E::Io& e) const { return "Manifest I/O error: " + e.error.message(); }
    // States the quarantine as done, so this case should be created only after the file has been
    // moved.
    std::string operator()(const E::Corrupt& e) const {
      return "Manifest database at " + base::display_path(e.path) + " is corrupt and was quarantined to " +
             base::display_path(e.quarantined) + "; re-seed this engagement to recover";
    }
    std::string operator()(const E::CorruptInUse& e) const {
      return "Manifest database at " + base::display_path(e.path) +
             " reported corruption while another connection has it open; left in place until that connection "
             "closes";
    }
    std::string operator()(const E::Migration& e) const { return "Manifest migration failed: " + e.message; }
    // The column label is put into the sentence: column "state" with value "foo" reads "unknown
    // state value in manifest: foo".
    std::string operator()(const E::InvalidStoredValue& e) const {
      return "unknown " + e.column + " value in manifest: " + e.value;
    }
    std::string operator()(const E::PhotoNotFound& e) const { return "Photo not found: " + e.id; }
    std::string operator()(const E::EngagementStateMissing& e) const {
      return "engagement_state row missing for engagement_id=" + e.id;
    }
    std::string operator()(const E::ResetStateForbidden& e) const {
      return "Cannot reset cull state for engagement " + e.engagement_id + ": it is '" + e.current_state +
             "'. Reset is only allowed before finalization completes, never on a finalized engagement";
    }
    std::string operator()(const E::Serialization& e) const { return "Serialization failed: " + e.message; }
    // The rejected id is not part of the error, so the text can only name the rule it broke.
    std::string operator()(const E::InvalidEngagementId&) const {
      return "invalid engagement id: not a single path segment";
    }
    std::string operator()(const E::AppDataDirUnavailable& e) const {
      return "app data directory unavailable: " + e.message;
    }
    std::string operator()(const E::SessionMissing& e) const { return "no session manifest for engagement " + e.id; }
  };
  return std::visit(Visitor{}, value);
}

// Gives one "name: value" part for fields(), with the value quoted by debug_quote.
std::string field(std::string_view name, std::string_view text) {
  return std::string(name) + ": " + base::debug_quote(text);
}

// Joins the parts with ", " inside braces, so parts a and b under the name X give "X { a, b }".
// Callers pass at least one part; an empty list would leave two spaces between the braces.
std::string fields(std::string_view variant, std::initializer_list<std::string> parts) {
  std::string out = std::string(variant) + " { ";
  // The separator goes before each part but the first, so none trails at the end.
  bool first = true;
  for (const auto& p : parts) {
    if (!first) out += ", ";
    out += p;
    first = false;
  }
  return out + " }";
}

// The form for cases with a single unnamed value, such as PhotoNotFound("p1").
std::string one(std::string_view variant, std::string_view text) {
  return std::string(variant) + "(" + base::debug_quote(text) + ")";
}

}  // namespace

std::string ManifestError::message() const { return message_of(value); }

// The case names are plain strings, so renaming a struct does not change them; they must be
// updated by hand.
std::string ManifestError::debug() const {
  using E = ManifestError;
  struct Visitor {
    // The wrapped error appears as its quoted display message, not in a nested debug form of its
    // own.
    std::string operator()(const E::Sqlite& e) const { return one("Sqlite", e.error.message()); }
    std::string operator()(const E::Io& e) const { return one("Io", e.error.message()); }
    std::string operator()(const E::Corrupt& e) const {
      return fields("Corrupt", {field("path", base::display_path(e.path)),
                                field("quarantined", base::display_path(e.quarantined))});
    }
    std::string operator()(const E::CorruptInUse& e) const {
      return fields("CorruptInUse", {field("path", base::display_path(e.path))});
    }
    std::string operator()(const E::Migration& e) const { return one("Migration", e.message); }
    std::string operator()(const E::InvalidStoredValue& e) const {
      return fields("InvalidStoredValue", {field("column", e.column), field("value", e.value)});
    }
    std::string operator()(const E::PhotoNotFound& e) const { return one("PhotoNotFound", e.id); }
    std::string operator()(const E::EngagementStateMissing& e) const { return one("EngagementStateMissing", e.id); }
    std::string operator()(const E::ResetStateForbidden& e) const {
      return fields("ResetStateForbidden",
                    {field("engagement_id", e.engagement_id), field("current_state", e.current_state)});
    }
    std::string operator()(const E::Serialization& e) const { return one("Serialization", e.message); }
    std::string operator()(const E::InvalidEngagementId&) const { return "InvalidEngagementId"; }
    std::string operator()(const E::AppDataDirUnavailable& e) const { return one("AppDataDirUnavailable", e.message); }
    std::string operator()(const E::SessionMissing& e) const { return one("SessionMissing", e.id); }
  };
  return std::visit(Visitor{}, value);
}

// The pointer refers into this error's own storage: it is valid only while the error lives and its
// value is not replaced.
const SqliteError* ManifestError::sqlite_source() const {
  const auto* s = std::get_if<Sqlite>(&value);
  return s ? &s->error : nullptr;
}

// The same lifetime rule applies as for sqlite_source(). An error holds one case at a time, so at
// most one of the two accessors returns non-null.
const base::IoError* ManifestError::io_source() const {
  const auto* s = std::get_if<Io>(&value);
  return s ? &s->error : nullptr;
}

}  // namespace errors
