#pragma once
// Telling which inbox files are images for the bridge, and waiting until a
// file the editor is still writing has settled.
#include <atomic>
#include <filesystem>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/edit_bridge/inbox_context.hpp"

namespace imaging::edit_bridge {

/// The status file the editor's plug-in writes into an engagement's folder.
inline constexpr const char* k_status_file_name = ".lumenfold-status.json";

/// True when the extension, lower-cased, is jpg, jpeg, png or webp.
bool is_supported_jpeg(const std::filesystem::path& path);

/// Polls the file's size every `timings.stability_poll` until two polls in
/// a row read the same non-zero size: false (settled), or true when `stop`
/// was set first. After `timings.stability_max_polls` polls without
/// settling, a file I/O error "JPEG never stabilised: {path}".
base::Result<bool, errors::ImagingError> wait_for_stable(const std::filesystem::path& path,
                                                         const std::atomic<bool>& stop, const InboxTimings& timings);

}  // namespace imaging::edit_bridge
