#pragma once
// The blocking body of a copy-mode import: every capture of a folder tree
// copied into the engagement's staging folder and recorded.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/ingest/import_steps.hpp"
#include "imaging/ingest/ingest_result.hpp"
#include "imaging/ingest/session_windows.hpp"
#include "lib/app_handle.hpp"

namespace imaging::ingest::copy {

struct CopyImport {
  std::string engagement_id;
  std::filesystem::path source;        // canonical, already allowed
  std::filesystem::path staging_root;  // canonical, already allowed
  std::optional<std::string> camera_offset_id;
  /// Fetched before the import; stored once the photos are in.
  std::optional<session_windows::Windows> windows;
};

/// Refusals (guards, missing source, too little space) come before the first
/// source byte is read.
base::Result<IngestResult, errors::ImagingError> ingest_from_sd_card_inner(
    const lib::AppHandle& app, const std::filesystem::path& data_dir, const CopyImport& request,
    const import_steps::ImportServices& services = {});

/// Bytes of the regular files directly in `staging_folder` whose name and
/// size match one of `captures`: already on disk, so not needed again.
std::uint64_t already_staged_bytes(const std::filesystem::path& staging_folder,
                                   const std::vector<std::filesystem::path>& captures);

}  // namespace imaging::ingest::copy
