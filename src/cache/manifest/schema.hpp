#pragma once
// The manifest's on-disk format: the base script, the ordered migrations
// and the routine that applies the missing ones.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"

namespace cache::sqlite {
class Connection;
}

namespace cache::manifest::schema {

using errors::ManifestError;

/// The schema version (SQLite's user_version) equals the number of
/// migrations applied.
inline constexpr std::uint32_t LATEST_VERSION = 14;

/// Version 0: the `photos` table and its four base indexes.
extern const std::string_view SCHEMA_SQL;

/// The script at position i takes a manifest from version i to i + 1.
extern const std::array<std::string_view, LATEST_VERSION> MIGRATIONS;

/// PRAGMA user_version; a negative stored value is a `Migration` error.
base::Result<std::uint32_t, ManifestError> get_user_version(const sqlite::Connection& connection);

/// The refusal of a file written by a newer build, naming its version.
ManifestError newer_than_supported(std::uint32_t version);

/// Brings the connection's database to LATEST_VERSION, one immediate
/// transaction per migration, re-reading the version inside each so that
/// concurrent connections (in any process) never apply one twice. A file
/// newer than LATEST_VERSION is refused untouched.
base::Result<void, ManifestError> run_migrations(const sqlite::Connection& connection);

/// Moves a corrupt manifest aside as "{name}.corrupt-{UTC stamp}", with its
/// "-wal" and "-shm" files when present, and returns the new path.
base::Result<std::filesystem::path, ManifestError> quarantine_corrupt_manifest(const std::filesystem::path& path);

}  // namespace cache::manifest::schema
