#pragma once
// The blocking body of a reference-mode import: every capture of a folder
// tree hashed where it lies and recorded with its own path.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/ingest/import_steps.hpp"
#include "imaging/ingest/ingest_result.hpp"
#include "lib/app_handle.hpp"

namespace imaging::ingest::reference {

struct ReferenceImport {
  std::string engagement_id;
  std::filesystem::path source;  // canonical, already allowed
  std::optional<std::string> camera_offset_id;
};

/// Refusals (guards, missing source, too little space) come before the first
/// source byte is read. Nothing is written beside the source.
base::Result<IngestResult, errors::ImagingError> ingest_reference_inner(
    const lib::AppHandle& app, const std::filesystem::path& data_dir, const ReferenceImport& request,
    const import_steps::ImportServices& services = {});

}  // namespace imaging::ingest::reference
