#pragma once
// Copies a capture into the staging folder so that a crash never leaves a
// partial file under a final name: the bytes go to a hidden temporary while
// they are hashed, are synced, then take their final name without ever
// replacing a file, and the folder is synced.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::ingest::staged_copy {

/// Prefix of the named temporaries used where the file system has no
/// anonymous ones; what a crash leaves with it is removed by `remove_leftovers`.
inline constexpr std::string_view k_temp_prefix = ".lf-ingest-";

struct StagedFile {
  std::string sha256;            // lower-case hexadecimal
  std::filesystem::path path;    // the final name in the staging folder
  bool newly_created = false;    // false when an identical file already bore the name
};

/// Copies `source` into `staging_folder` under `file_name`, hashing it in the
/// same read. When that name holds other content the copy is named
/// "<stem>-<first 8 hex digits of its hash><extension>"; when it holds the
/// same content that file is used. On failure nothing new bears a final name.
base::Result<StagedFile, errors::ImagingError> stage_copy(const std::filesystem::path& source,
                                                          const std::filesystem::path& staging_folder,
                                                          const std::string& file_name);

/// The name a copy takes when `file_name` holds other content.
std::string disambiguated_name(const std::string& file_name, std::string_view sha256);

/// Removes the named temporaries a crashed import left in `staging_folder`.
/// Only call while no import of this staging folder runs.
void remove_leftovers(const std::filesystem::path& staging_folder);

}  // namespace imaging::ingest::staged_copy
