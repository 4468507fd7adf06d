#pragma once
// The photos of one engagement as the interface lists them.
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/manifest.hpp"
#include "errors/manifest_error.hpp"
#include "lib/command_table.hpp"

namespace imaging::ingest::session_photos {

/// Every photo row of the engagement in capture-time order, as the JSON array
/// the interface receives (written once, by the manifest's own writer).
base::Result<lib::CommandOutput, errors::ManifestError> list_session_photos(const cache::manifest::Manifest& manifest,
                                                                            std::string_view engagement_id);

}  // namespace imaging::ingest::session_photos
