/*
 * Pins the wording of manifest and SQLite errors: message() for people, debug() for the structured
 * form, and how a SqliteError keeps its text when a ManifestError wraps it.
 */
#include "errors/manifest_error.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

using errors::ManifestError;
using errors::SqliteError;

TEST(SqliteErrorText, EachKindPrintsItsFrame) {
  // An engine error prints the text it was given; when that is empty, it falls back to the result
  // code and SQLite's standard description, so SQLITE_CORRUPT gives "Error code 11".
  const std::vector<std::pair<SqliteError, std::string>> cases = {
      {SqliteError::engine(SQLITE_BUSY, "database is locked"), "database is locked"},
      {SqliteError::engine(SQLITE_CORRUPT, ""), "Error code 11: database disk image is malformed"},
      {SqliteError::no_rows(), "Query returned no rows"},
      {SqliteError::conversion("Text", 1, "unknown engagement_state value in manifest: zz"),
       "Conversion error from type Text at index: 1, unknown engagement_state value in manifest: zz"},
      {SqliteError::invalid_column_type("Null", 3, "photo_id"), "Invalid column type Null at index: 3, name: photo_id"},
      {SqliteError::utf8("invalid utf-8 sequence of 1 bytes from index 2", 4),
       "invalid utf-8 sequence of 1 bytes from index 2 at index 4"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

TEST(ManifestErrorText, WrappedRowReadErrorKeepsTheInnerText) {
  const ManifestError direct = ManifestError::InvalidStoredValue{"engagement_state", "archived"};
  // The inner message travels as plain text inside the conversion error, and wrapping that adds
  // the "SQLite error: " prefix in front.
  const ManifestError in_row = SqliteError::conversion("Text", 1, direct.message());
  EXPECT_EQ(direct.message(), "unknown engagement_state value in manifest: archived");
  EXPECT_EQ(in_row.message(),
            "SQLite error: Conversion error from type Text at index: 1, unknown engagement_state value in manifest: "
            "archived");
  // The source pointer tells the two apart: set for a wrapped SqliteError, null for a variant of
  // the manifest's own.
  ASSERT_NE(in_row.sqlite_source(), nullptr);
  EXPECT_EQ(direct.sqlite_source(), nullptr);
}

TEST(ManifestErrorText, InvalidPathBytesAreShownReplaced) {
  // The byte FF cannot occur in UTF-8, so the message shows U+FFFD in its place, the bytes EF BF
  // BD, and stays valid text.
  const ManifestError e = ManifestError::CorruptInUse{std::filesystem::path("/d/\xFF.sqlite")};
  EXPECT_EQ(e.message(),
            "Manifest database at /d/\xEF\xBF\xBD.sqlite reported corruption while another connection has it open; "
            "left in place until that connection closes");
}

TEST(ManifestErrorDebug, DerivedForms) {
  // A variant without data prints its bare name, a single value goes in parentheses, and named
  // fields go in braces. Strings are quoted and escaped, so a"b prints as "a\"b".
  const std::vector<std::pair<ManifestError, std::string>> cases = {
      {ManifestError::InvalidEngagementId{}, "InvalidEngagementId"},
      {ManifestError::PhotoNotFound{"a\"b"}, R"(PhotoNotFound("a\"b"))"},
      {ManifestError::Corrupt{"/m", "/q"}, R"(Corrupt { path: "/m", quarantined: "/q" })"},
      {ManifestError::ResetStateForbidden{"e1", "finalized"},
       R"(ResetStateForbidden { engagement_id: "e1", current_state: "finalized" })"},
      {SqliteError::no_rows(), R"(Sqlite("Query returned no rows"))"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.debug(), text);
}

}  // namespace
