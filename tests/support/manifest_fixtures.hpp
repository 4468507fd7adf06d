#pragma once
// Manifest files as older builds, newer builds and broken disks leave them,
// written with the SQLite C API directly so that they do not depend on the
// code they test.
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace test_support {

/// The engagement and photo ids the fixture rows use.
inline constexpr const char* k_fixture_engagement = "eng-1";
inline constexpr const char* k_fixture_photo = "photo-1";

/// A manifest at schema `version` (0 to 14) in rollback-journal mode, built
/// by the base script and the first `version` migrations, with one photo of
/// `k_fixture_engagement` and, from version 2 on, its engagement_state row.
/// Before version 12 that row is in the retired state "reopened" (and from
/// version 9 its finalize_previous_state is "reopened" too).
void write_manifest_at_version(const std::filesystem::path& path, std::uint32_t version);

/// A complete latest-schema manifest whose user_version says `user_version`
/// (a newer build's file, or a negative value).
void write_manifest_with_user_version(const std::filesystem::path& path, std::int64_t user_version);

/// A file that is not an SQLite database at all.
void write_not_a_database(const std::filesystem::path& path);

/// A latest-schema manifest with a sound header and many photo rows, one of
/// whose table pages is overwritten: it opens, but its integrity check fails.
void write_damaged_manifest(const std::filesystem::path& path);

/// The whole file, for byte-for-byte comparisons.
std::string read_file(const std::filesystem::path& path);

/// Runs `sql` on the file with a raw connection; aborts the test on failure.
void execute_sql(const std::filesystem::path& path, const std::string& sql);

/// The first column of the first row of `sql` as text ("" for none/NULL).
std::string query_text(const std::filesystem::path& path, const std::string& sql);

}  // namespace test_support
