#pragma once
// The import commands: `ingest_from_sd_card`, `ingest_reference` and
// `estimate_import_footprint`.
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "imaging/ingest/disk_space.hpp"
#include "lib/app_handle.hpp"

namespace lib {
class CommandTable;
}

namespace imaging::ingest {

void register_import_commands(lib::CommandTable& table);

/// The footprint of an import the photographer prepares, on the volumes it
/// would use.
base::Result<disk_space::ImportFootprintEstimate, errors::CommandError> estimate_import_footprint_blocking(
    const lib::AppHandle& app, disk_space::IngestMode mode, std::uint32_t photo_count, std::uint64_t source_bytes,
    const std::optional<std::string>& staging_root, const disk_space::VolumeProbe& probe);

}  // namespace imaging::ingest
