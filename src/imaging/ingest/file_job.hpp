#pragma once
// What the work on each file of one import shares: read-only after the
// import starts, so any number of workers use it at once.
#include <filesystem>
#include <optional>
#include <string>

#include "cache/manifest/types.hpp"
#include "imaging/ingest/variants.hpp"

namespace imaging::ingest {

struct FileJob {
  std::string engagement_id;
  std::filesystem::path staging_folder;  // copy mode only
  std::filesystem::path thumbnails;
  std::filesystem::path previews;
  std::optional<std::string> camera_offset_id;
  variants::SourceDecoding decoding;
};

/// The last component of `path` as text (invalid UTF-8 replaced); the whole
/// path when it has none.
std::string capture_file_name(const std::filesystem::path& path);

/// The row of one imported file, with the metadata read from `imported`
/// (the staging copy, or the source itself in reference mode). Never fails:
/// unreadable metadata gives "{}", no serial and the current time.
cache::manifest::NewPhotoRow build_manifest_row(const FileJob& job, const std::string& photo_id,
                                                const std::filesystem::path& imported,
                                                const variants::VariantPaths& variants,
                                                cache::manifest::IngestMode mode);

}  // namespace imaging::ingest
