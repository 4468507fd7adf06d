#pragma once
// Where seeded photos are staged, and how: a hard link to the corpus file
// where the volume allows, a copy otherwise. The application treats staged
// files as its own, so they must never be the corpus originals' only names
// inside the corpus, and a stale file left under a staged name is refused.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tools::engagement_seeder {

/// Refuses a corpus path that could leave the staging root: it must be
/// relative, with plain folder and file names only (no "", "." or "..").
base::Result<void, std::string> check_new_path(std::string_view new_path);

/// Refuses a staging root that is the corpus directory or lies inside it.
base::Result<void, std::string> check_staging_root(const std::filesystem::path& staging_root,
                                                   const std::filesystem::path& corpus_dir);

/// Stages `source` at `destination`. An existing destination is kept only
/// when it is the source itself (the same file) or holds the same bytes;
/// otherwise the seed stops rather than record a stale photo.
base::Result<void, std::string> link_or_copy(const std::filesystem::path& source,
                                             const std::filesystem::path& destination);

/// 64 lower-case hexadecimal digits of the SHA-256 of the path's text.
std::string sha256_of_path(const std::filesystem::path& path);

}  // namespace tools::engagement_seeder
