#pragma once
// Steps the record operations share: the one time stamp of a call, and one
// statement run for the number of rows it changed.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/time_fmt.hpp"
#include "cache/sqlite/connection.hpp"
#include "cache/sqlite/statement.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest::steps {

using errors::ManifestError;
using errors::SqliteError;

/// The current UTC time as the text every `updated_at` of one call receives.
inline std::string now_text() { return base::time_fmt::to_rfc3339(base::time_fmt::Instant::now()); }

/// Runs a statement that `bind` has filled, once, and returns the rows it
/// changed.
template <class Bind>
base::Result<std::uint64_t, SqliteError> changed_rows(sqlite::Statement& statement,
                                                       const sqlite::Connection& connection, Bind&& bind) {
  bind(statement);
  auto ran = statement.run();
  if (!ran) return base::fail(std::move(ran).error());
  return static_cast<std::uint64_t>(connection.changes());
}

/// Prepares `sql` and runs it as `changed_rows` does.
template <class Bind>
base::Result<std::uint64_t, SqliteError> changed_rows(const sqlite::Connection& connection, std::string_view sql,
                                                       Bind&& bind) {
  auto statement = connection.prepare(sql);
  if (!statement) return base::fail(std::move(statement).error());
  return changed_rows(*statement, connection, std::forward<Bind>(bind));
}

/// `changed_rows` of a one-photo update, with no row changed turned into
/// `PhotoNotFound` carrying `photo_id` as the caller passed it.
template <class Bind>
base::Result<void, ManifestError> update_photo(const sqlite::Connection& connection, std::string_view sql,
                                               std::string_view photo_id, Bind&& bind) {
  auto changed = changed_rows(connection, sql, std::forward<Bind>(bind));
  if (!changed) return base::fail(std::move(changed).error());
  if (*changed == 0) return base::fail(ManifestError::PhotoNotFound{std::string(photo_id)});
  return {};
}

}  // namespace cache::manifest::steps
