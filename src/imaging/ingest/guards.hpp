#pragma once
// Whether an engagement accepts an import, decided before any source byte is
// read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::ingest::guards {

/// Refuses an engagement that is finalizing or finalized, and a camera body
/// marked not_used for it; a missing state row or an undecided body passes.
base::Result<void, errors::ImagingError> check_upload_guards(const cache::manifest::Manifest& manifest,
                                                             std::string_view engagement_id,
                                                             const std::optional<std::string>& camera_offset_id);

/// True when the canonical `source` is, lies in or contains the staging
/// folder `staging_folder` (both compared component by component): an import
/// from there would read its own copies.
bool overlaps_staging(const std::filesystem::path& source, const std::filesystem::path& staging_folder);

}  // namespace imaging::ingest::guards
